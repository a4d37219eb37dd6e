#pragma once
// Small operations on colours (RGBA, 0 … 1).

#include <glm/vec4.hpp>

namespace game::util {

class ColorExtensionMethods {
 public:
  // A random bright colour: from a random point on the unit sphere, red, green and blue are three
  // times its x, y and z, each limited to minClamp … 1; alpha 1. The given colour is not used.
  static glm::vec4 MakeRandomColor(const glm::vec4& color, float minClamp = 0.0f);
};

}  // namespace game::util
