/*
 * Gives the sign of the drag on each axis, not its length: a click at (100, 50) with the pointer
 * at (140, 50) gives (1, 0).
 */
#include "game/util/InputExtensionMethods.h"

#include "engine/core/Input.h"

namespace game::util {

namespace {
float Side(float click, float pointer) {
  if (click > pointer) return -1.0f;
  if (click < pointer) return 1.0f;
  return 0.0f;
}
}  // namespace

glm::vec2 InputExtensionMethods::GetDragDirection(const glm::vec2& clickPoint) {
  const glm::vec2 pointer = engine::Input::Get().MousePosition();
  return {Side(clickPoint.x, pointer.x), Side(clickPoint.y, pointer.y)};
}

}  // namespace game::util
