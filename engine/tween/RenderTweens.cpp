/*
 * Each function hands Tween::To a getter and setter that capture one raw pointer, so the tween's
 * owner must keep that pointer valid.
 */
#include "engine/tween/RenderTweens.h"

#include <utility>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace engine::tween::Tweens {

// The material is fetched from the renderer on each call, so nothing here holds on to a particular
// material.
Tween Color(render::Renderer& target, const glm::vec4& endColor, float duration) {
  render::Renderer* r = &target;
  return Tween::To(
      r, [r] { return r->GetMaterial()->Color(); }, [r](const glm::vec4& c) { r->GetMaterial()->SetColor(c); },
      endColor, duration);
}

// Only `owner` is watched for destruction; `material` itself is not.
Tween Color(Ref<Object> owner, render::Material& material, const glm::vec4& endColor, float duration) {
  render::Material* m = &material;
  return Tween::To(
      std::move(owner), [m] { return m->Color(); }, [m](const glm::vec4& c) { m->SetColor(c); }, endColor,
      duration);
}

Tween FieldOfView(render::Camera& target, float endDegrees, float duration) {
  render::Camera* c = &target;
  return Tween::To(
      c, [c] { return c->fieldOfView; }, [c](float v) { c->fieldOfView = v; }, endDegrees, duration);
}

}  // namespace engine::tween::Tweens
