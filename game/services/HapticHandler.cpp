/*
 * Reads the stored switch on every call, so a change applies from the next pulse.
 */
#include "game/services/HapticHandler.h"

#include "engine/platform/Platform.h"
#include "game/services/SettingsHandler.h"

namespace game::services {

void HapticHandler::SmallHaptic() {
  if (SettingsHandler::IsHaptic()) engine::platform::Platform::Haptics().LightImpact();
}

}  // namespace game::services
