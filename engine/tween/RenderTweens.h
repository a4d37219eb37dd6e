#pragma once
// Tweens of rendering values: a renderer's material colour and a camera's field of view.

#include <glm/glm.hpp>

#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"

namespace engine::render {
class Camera;
class Material;
class Renderer;
}  // namespace engine::render

namespace engine::tween::Tweens {

// The main colour of the renderer's own material (made on first use, so renderers that shared
// a material never change together). Lives as long as the renderer.
Tween Color(render::Renderer& target, const glm::vec4& endColor, float duration);
// The main colour of `material`, which `owner` keeps alive; the tween lives as long as `owner`.
Tween Color(Ref<Object> owner, render::Material& material, const glm::vec4& endColor, float duration);
// The camera's vertical field of view, degrees.
Tween FieldOfView(render::Camera& target, float endDegrees, float duration);

}  // namespace engine::tween::Tweens
