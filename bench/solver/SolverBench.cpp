// The level solver's throughput: a whole solve of a level (the pair probes, every assignment's
// tear tests and hold search, the orders one rope at a time, the confirmations) on one job and on
// every core, side by side.
// sessions/s counts candidate sessions per wall second; game_x is game seconds played (over every
// process) per wall second. The children's time is not this process's CPU time, so the figures
// are wall time.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "tools/solver/Solver.h"

namespace {

int IndexOf(const std::string& buildList, const std::string& stem) {
  engine::SceneManager list;
  std::string error;
  if (!list.LoadBuildList(buildList, error)) return -1;
  const auto scenes = list.BuildList();
  for (size_t i = 0; i < scenes.size(); ++i)
    if (std::filesystem::path(scenes[i]).stem() == stem) return static_cast<int>(i);
  return -1;
}

void Solve(benchmark::State& state, const char* scene) {
  engine::Log::SetStderrEnabled(false);
  solver::SolverOptions o;
  o.buildList = std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json";
  o.level = IndexOf(o.buildList, scene);
  if (o.level < 0) {
    state.SkipWithError("the scene is not in the build list");
    return;
  }
  o.dataDir = (std::filesystem::temp_directory_path() / "ropepose-solver-bench").string();
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  o.jobs = state.range(0) > 0 ? static_cast<int>(state.range(0)) : static_cast<int>(cores > 0 ? cores : 1);
  double sessions = 0, game = 0, orders = 0;
  for (auto _ : state) {
    auto r = solver::SolveLevel(o);
    if (!r.solved) {
      state.SkipWithError("the level was not solved");
      return;
    }
    sessions += static_cast<double>(r.sessions);
    game += r.gameSeconds;
    orders += static_cast<double>(r.ordersTried);
  }
  state.counters["jobs"] = o.jobs;
  state.counters["sessions/s"] = benchmark::Counter(sessions, benchmark::Counter::kIsRate);
  state.counters["game_x"] = benchmark::Counter(game, benchmark::Counter::kIsRate);
  state.counters["orders"] = benchmark::Counter(orders, benchmark::Counter::kAvgIterations);
}

// Level 12: four winches over four limbs, a trap (208 assignments). 1: one job; 0: every core.
BENCHMARK_CAPTURE(Solve, level12, "level12")->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
// Level 23: an order level (two characters, three winches, 528 assignments): its traps tear only
// one rope at a time.
BENCHMARK_CAPTURE(Solve, level23, "level23")->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
