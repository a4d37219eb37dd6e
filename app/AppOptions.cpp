#include "app/AppOptions.h"

#include <CLI/CLI.hpp>

#include "engine/platform/UserDataFolder.h"

#include <cstdlib>
#include <filesystem>

namespace app {

std::string DefaultDataDir() { return engine::platform::UserDataFolder::Default(); }

std::optional<int> ParseOptions(int argc, char** argv, AppOptions& o) {
  CLI::App cli{"ropepose: drag rope heads onto the limbs, hold the winches, strike the pose."};
  cli.add_flag("--headless", o.headless, "Run without a window, at a fixed frame time");
  cli.add_option("--frames", o.frames, "Stop after N frames (headless default 600)")->check(CLI::NonNegativeNumber);
  auto* dt = cli.add_option("--dt", o.dt, "Fixed frame time in seconds (default 1/60)")->check(CLI::Range(0.0001, 1.0));
  cli.add_option("--data-dir", o.dataDir, "Folder for settings, saves, event logs and screenshots");
  cli.add_option("--build-list", o.buildList, "Build list file (default assets/build.json)");
  cli.add_option("--level", o.level, "Start at this build index")->check(CLI::NonNegativeNumber);
  cli.add_option("--input", o.inputFile, "Scripted pointer input (JSON list of frame-stamped press/move/release)");
  cli.add_option("--seed", o.seed, "Random seed");
  std::string size;
  cli.add_option("--size", size, "Window size WxH (default 540x960)");
  cli.add_flag("--fullscreen", o.fullscreen, "Fullscreen window");
  cli.add_option("--screenshot", o.screenshot, "Write a PNG of the last frame to FILE");
  cli.add_flag("--autoplay", o.autoplay, "Play each level's solution through the pointer, as a demo");
  cli.add_flag("--frame-times", o.frameTimes, "Print each level's median frame figures (engine frame; with a window also work and interval, ms)");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e);
  }
  o.dtGiven = dt->count() > 0;
  if (!size.empty()) {
    int w = 0, h = 0;
    char x = 0;
    if (std::sscanf(size.c_str(), "%d%c%d", &w, &x, &h) != 3 || (x != 'x' && x != 'X') || w < 64 || h < 64 || w > 16384 ||
        h > 16384) {
      std::fprintf(stderr, "--size: expected WxH such as 540x960, got '%s'\n", size.c_str());
      return 2;
    }
    o.width = w;
    o.height = h;
  }
  if (o.dataDir.empty()) o.dataDir = DefaultDataDir();
  return std::nullopt;
}

}  // namespace app
