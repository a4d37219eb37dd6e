#pragma once
// The one place through which the game asks for a haptic pulse; it honours the player's
// haptics switch ("Haptic" in the stored settings, see SettingsHandler).

namespace game::services {

class HapticHandler {
 public:
  // One light-impact pulse when haptics are on; nothing otherwise.
  static void SmallHaptic();
};

}  // namespace game::services
