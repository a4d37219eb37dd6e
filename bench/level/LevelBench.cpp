// A whole level frame: every level of the build list played headless through its solution, from
// the tap on the start overlay to the last step. Each iteration loads the level afresh (not timed)
// and plays it through; per_frame is the wall time of one game frame. The frame benchmark
// (LevelFrameBench.cpp) gives each level's frames one by one, their tail and the heaviest level.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "tools/LevelSession.h"
#include "session/SolutionPlayer.h"
#include "session/SolutionScript.h"

namespace {

void LevelFrame(benchmark::State& state, int level, const std::string& scenePath) {
  engine::Log::SetStderrEnabled(false);
  const std::string root = ROPEPOSE_SOURCE_DIR;
  std::string error;
  auto script = session::SolutionScript::Load(session::SolutionScript::PathFor(scenePath), error);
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

int main(int argc, char** argv) {
  engine::SceneManager list;
  std::string error;
  if (!list.LoadBuildList(std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json", error)) {
    std::fprintf(stderr, "level_bench: %s\n", error.c_str());
    return 1;
  }
  for (int level = 1; level < list.SceneCountInBuildSettings(); ++level) {
    const std::string scene = list.BuildList()[static_cast<size_t>(level)];
    if (!std::filesystem::exists(session::SolutionScript::PathFor(scene))) continue;
    benchmark::RegisterBenchmark(("LevelFrame/level:" + std::to_string(level)).c_str(),
                                 [level, scene](benchmark::State& state) { LevelFrame(state, level, scene); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
