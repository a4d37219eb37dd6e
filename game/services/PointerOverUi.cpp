#include "game/services/PointerOverUi.h"

#include <vector>

#include "engine/core/Input.h"
#include "engine/ui/EventSystem.h"

namespace game::services {

bool PointerOverUi() {
  // Reused between calls so a release check allocates nothing once warm.
  static std::vector<engine::ui::RaycastResult> results;
  engine::ui::EventSystem::RaycastAll(engine::Input::Get().MousePosition(), results);
  for (const auto& hit : results) {
    if (hit.IsValid()) return true;
  }
  return false;
}

}  // namespace game::services
