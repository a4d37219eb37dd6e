#pragma once
// The one folder that holds the player's settings, the save file, the event logs and
// screenshots: --data-dir when given, else the platform's per-user data folder for the game.

#include <string>

namespace engine::platform {

class UserDataFolder {
 public:
  // The per-user folder: $XDG_DATA_HOME/ropepose, else ~/.local/share/ropepose, else a folder
  // under the system's temporary directory.
  static std::string Default();
  // The running engine's data folder; empty for an in-memory run (no engine, or none given).
  static std::string Current();
  // A file in the running engine's data folder; empty when there is no folder.
  static std::string File(const std::string& name);
};

}  // namespace engine::platform
