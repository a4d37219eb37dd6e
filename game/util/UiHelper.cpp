#include "game/util/UiHelper.h"

#include "engine/core/Input.h"

namespace game::util {

std::vector<engine::ui::RaycastResult> UiHelper::results;

std::vector<engine::ui::RaycastResult>& UiHelper::RaycastMouse() {
  // The primary pointer, where it is this frame, in screen pixels.
  const glm::vec2 position = engine::Input::Get().MousePosition();
  results.clear();
  engine::ui::EventSystem::RaycastAll(position, results);
  return results;
}

bool UiHelper::IsOnUi() {
  for (const engine::ui::RaycastResult& hit : RaycastMouse())
    if (hit.IsValid()) return true;
  return false;
}

}  // namespace game::util
