/*
 * Changes only the alpha of the main colour; there is no upper limit here, so 1.5 is passed on as
 * 1.5.
 */
#include "game/util/MaterialExtensionMethods.h"

#include <algorithm>

#include "engine/render/Material.h"

namespace game::util {

void MaterialExtensionMethods::SetAlpha(engine::render::Material& material, float alpha) {
  glm::vec4 color = material.Color();
  color.a = std::max(alpha, 0.0f);
  material.SetColor(color);
}

}  // namespace game::util
