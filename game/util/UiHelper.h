#pragma once
// Whether the pointer is over the user interface, so a tap on a panel does not also act on the
// level behind it.

#include <vector>

#include "engine/ui/EventSystem.h"

namespace game::util {

class UiHelper {
 public:
  // The interface hits under the pointer, top-most first. The list is shared and reused: the next
  // call overwrites it.
  static std::vector<engine::ui::RaycastResult>& RaycastMouse();
  // True when a valid hit (an element and the canvas that found it) lies under the pointer.
  static bool IsOnUi();

  static std::vector<engine::ui::RaycastResult> results;
};

}  // namespace game::util
