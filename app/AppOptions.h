#pragma once
// The command line of ropepose. One table describes every option: --help prints it and the
// manual page (ropepose.6, written at build time by --man-page) is made from it.

#include <optional>
#include <string>

namespace app {

struct AppOptions {
  bool headless = false;
  long long frames = -1;          // -1: until the window closes (headless default: 600)
  double dt = 1.0 / 60.0;         // fixed frame time of headless runs
  bool dtGiven = false;
  std::string dataDir;
  std::string assetDir;           // the game's files; empty: the engine's default folder
  std::string buildList;
  int level = 0;                  // build index to start at
  std::string inputFile;
  unsigned long long seed = 1;
  int width = 540, height = 960;
  bool fullscreen = false;
  std::string screenshot;         // written after the last frame
  bool autoplay = false;
  bool noShots = false;           // autoplay keeps no pictures of the levels
  bool frameTimes = false;        // print each level's median frame time
};

// Parses argv; returns the exit code when the program should stop (help, version, manual page,
// bad arguments).
std::optional<int> ParseOptions(int argc, char** argv, AppOptions& out);

// The manual page in roff, made from the option table.
std::string ManPage();

// The platform's per-user data folder for the game.
std::string DefaultDataDir();

// The folder of the game's files for a program at `program` (its own path): an installed game
// keeps them in ../share/ropepose beside its bin folder; a program run from its build folder
// uses the source tree's assets. Empty when neither is there.
std::string FindAssetFolder(const std::string& program);

// The running program's own path (/proc/self/exe), or `argv0` where that cannot be read.
std::string ProgramPath(const char* argv0);

}  // namespace app
