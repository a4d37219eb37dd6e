#include "game/util/RendererExtensionMethods.h"

#include <glm/glm.hpp>

#include <array>

#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Image.h"

namespace game::util {

void RendererExtensionMethods::SetAlpha(engine::ui::Image& sprite, float alpha) { sprite.color.a = alpha; }

bool RendererExtensionMethods::IsVisibleFrom(engine::render::Renderer& renderer, const engine::render::Camera& camera) {
  engine::render::Bounds box;
  if (!renderer.WorldBounds(box)) return false;
  // The six frustum planes from the clip matrix (clip z in -w … w): a point p is inside when
  // dot(plane.xyz, p) + plane.w >= 0 for all of them.
  const glm::mat4 m = camera.ViewProjection();
  auto row = [&m](int i) { return glm::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  const std::array<glm::vec4, 6> planes = {row(3) + row(0), row(3) - row(0), row(3) + row(1),
                                           row(3) - row(1), row(3) + row(2), row(3) - row(2)};
  for (const glm::vec4& plane : planes) {
    // The box corner farthest along the plane's normal; when even it is outside, the whole box is.
    const glm::vec3 n(plane);
    const glm::vec3 corner(n.x >= 0 ? box.max.x : box.min.x, n.y >= 0 ? box.max.y : box.min.y,
                           n.z >= 0 ? box.max.z : box.min.z);
    if (glm::dot(n, corner) + plane.w < 0.0f) return false;
  }
  return true;
}

}  // namespace game::util
