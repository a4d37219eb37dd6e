#pragma once
// The command line of ropepose.

#include <optional>
#include <string>

namespace app {

struct AppOptions {
  bool headless = false;
  long long frames = -1;          // -1: until the window closes (headless default: 600)
  double dt = 1.0 / 60.0;         // fixed frame time of headless runs
  bool dtGiven = false;
  std::string dataDir;
  std::string buildList;
  int level = 0;                  // build index to start at
  std::string inputFile;
  unsigned long long seed = 1;
  int width = 540, height = 960;
  bool fullscreen = false;
  std::string screenshot;         // written after the last frame
  bool autoplay = false;
  bool frameTimes = false;        // print each level's median frame time
};

// Parses argv; returns the exit code when the program should stop (help, bad arguments).
std::optional<int> ParseOptions(int argc, char** argv, AppOptions& out);

// The platform's per-user data folder for the game.
std::string DefaultDataDir();

}  // namespace app
