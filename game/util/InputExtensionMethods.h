#pragma once
// Which way the pointer lies from a point where a drag began.

#include <glm/vec2.hpp>

namespace game::util {

class InputExtensionMethods {
 public:
  // Per axis: -1 when the click point lies beyond the pointer, 1 when short of it, 0 when level.
  static glm::vec2 GetDragDirection(const glm::vec2& clickPoint);
};

}  // namespace game::util
