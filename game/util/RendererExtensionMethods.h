#pragma once
// Small operations on renderers.

namespace engine::render {
class Renderer;
class Camera;
}  // namespace engine::render
namespace engine::ui {
class Image;
}

namespace game::util {

class RendererExtensionMethods {
 public:
  // Replaces the alpha of a sprite's colour, unclamped. Sprites are drawn by images.
  static void SetAlpha(engine::ui::Image& sprite, float alpha);
  // True when the renderer's world box meets the camera's view frustum (between its near and far
  // planes, inside its field of view). A renderer that draws nothing is never visible.
  static bool IsVisibleFrom(engine::render::Renderer& renderer, const engine::render::Camera& camera);
};

}  // namespace game::util
