/*
 * Builds data paths as plain strings: the per-user default comes from environment variables, where
 * an empty variable counts as unset, while paths for a run come from the current engine's folder.
 */
#include "engine/platform/UserDataFolder.h"

#include <cstdlib>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/platform/WebStorage.h"

namespace engine::platform {

std::string UserDataFolder::Default() {
#ifdef __EMSCRIPTEN__
  return WebStorage::kFolder;  // kept in the browser's IndexedDB
#endif
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/ropepose";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/ropepose";
  return (std::filesystem::temp_directory_path() / "ropepose").string();
}

std::string UserDataFolder::Current() {
  Engine* engine = Engine::Current();
  return engine ? engine->DataDir() : std::string();
}

std::string UserDataFolder::File(const std::string& name) {
  std::string dir = Current();
  // Joining a name to an empty folder would give a relative path, so the file would land in the
  // working directory.
  if (dir.empty()) return {};
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace engine::platform
