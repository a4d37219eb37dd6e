#pragma once
// The pointer position as a fraction of the screen.

#include <glm/vec2.hpp>

namespace game::util {

class InputNormalized {
 public:
  // (x / screen width, y / screen height): the screen spans 0 … 1 on both axes, origin bottom left.
  static glm::vec2 GetMousePos();
};

}  // namespace game::util
