#pragma once
// The user data folder of the browser build: a folder of emscripten's file system mounted on
// IndexedDB (IDBFS). Mount loads what the browser kept; the game starts once that is done.
// After that every frame asks Poll, which writes the folder back to IndexedDB when a file in
// it changed since the last write (one write in flight at a time), and the page writes it back
// when it is hidden. When the browser refuses storage (no IndexedDB, a quota of zero) the game
// plays on with the folder in memory, and Problem says why in one line.

#include <string>

namespace engine::platform {

class WebStorage {
 public:
  static constexpr const char* kFolder = "/ropepose";

  enum class State { Loading, Ready, Refused };

  static void Mount();
  static State GetState();
  static std::string Problem();
  static void Poll();
  // Writes the folder back now (when nothing is in flight).
  static void Sync();
  // Completed writes back to IndexedDB, for tests and the page's status.
  static int SyncCount();
};

}  // namespace engine::platform
