// ropepose: the game program. Headless it runs a fixed number of frames at a fixed frame time and
// prints a one-line summary with a hash of the world state; with a window it plays until closed.

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "app/AppOptions.h"
#include "app/GameRun.h"

int main(int argc, char** argv) {
  app::AppOptions options;
  if (auto code = app::ParseOptions(argc, argv, options)) return *code;
  return app::Run(options);
}
