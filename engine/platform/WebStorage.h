#pragma once
// The user data folder of the browser build: a folder of emscripten's file system mounted on
// IndexedDB (IDBFS). Mount loads what the browser kept; the game starts once that is done.
// After that every frame asks Poll, which writes the folder back to IndexedDB when a file in
// it changed since the last write (one write in flight at a time), and the page writes it back
// when it is hidden. When the browser refuses storage (no IndexedDB, a quota of zero) the game
// plays on with the folder in memory, and Problem says why in one line, in the browser's own
// words; storage that does not answer within kAnswerWithinMs counts as refused. Only the tab
// that holds the page's save lock writes back (index.html): a second tab plays without saving.

#include <string>

namespace engine::platform {

class WebStorage {
 public:
  static constexpr const char* kFolder = "/ropepose";
  // Where a game whose storage was refused keeps its settings: never the folder a late answer
  // from the browser could still fill.
  static constexpr const char* kUnsavedFolder = "/ropepose-unsaved";
  static constexpr int kAnswerWithinMs = 5000;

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
