// A whole level frame: the heaviest levels (two characters or four winches and their ropes) played
// headless through their solutions, from the tap on the start overlay to the last step. Each
// iteration loads the level afresh (not timed) and plays it through; per_frame is the time of one
// game frame.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Engine.h"
#include "tools/LevelSession.h"
#include "session/SolutionPlayer.h"
#include "session/SolutionScript.h"

namespace {

void LevelFrame(benchmark::State& state, int level, const char* scene) {
  engine::Log::SetStderrEnabled(false);
  const std::string root = ROPEPOSE_SOURCE_DIR;
  std::string error;
  auto script = session::SolutionScript::Load(root + "/assets/scenes/" + scene + ".solution.json", error);
  if (!script) {
    state.SkipWithError(error.c_str());
    return;
  }
  long long frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tools::SessionOptions o;
    o.buildList = root + "/assets/build.json";
    o.level = level;
    o.dataDir = (std::filesystem::temp_directory_path() / "ropepose-level-bench").string();
    o.steps = script->steps;
    tools::LevelSession session(o);
    if (!session.Load(error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    // The game's frames only: the solution's pointer input, nothing the tools watch.
    session::SolutionPlayer player(script->steps);
    engine::Engine& game = session.Engine();
    state.ResumeTiming();
    while (!player.Done()) {
      player.Tick(game, o.dt);
      game.Frame(o.dt);
      ++frames;
    }
  }
  // Seconds of wall time per frame played.
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(frames);
}

}  // namespace

BENCHMARK_CAPTURE(LevelFrame, level11_mirror, 11, "level11")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(LevelFrame, level12_finale, 12, "level12")->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
