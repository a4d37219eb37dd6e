// The whole frame of a real level: level 11 (two characters, four ropes) and level 12 (the
// finale) played headless from their solution scripts, the way the level check plays them. Each
// iteration loads the level afresh and plays the solution and the settle time; every frame after
// the first 120 (the start overlay's tap and the first drag) is timed on its own. The counters give
// the median and the 99th percentile of those frames over all iterations, in microseconds, and
// their ratio. The slow frames are those of heavier work: a winch pulling a limb (the IK solves
// each frame), a drag paying out taut rope, the win's ease into the final pose, and the one frame
// of a press or of the win itself. Frames are timed in the thread's own CPU time, so that a busy
// machine taking the core away mid-frame does not land in the tail.
//
// The same file builds against an older checkout of the game (there the solution player is in
// tools/, not session/: two includes and a namespace), so two binaries can be run one after the
// other on the same machine.
//
// With ROPEPOSE_FRAME_TIMES set to a file name, every timed frame is also appended to that file
// as a CSV row (level, play, frame, solution step, microseconds), to see which part of the
// solution a slow frame belongs to.
//
// BM_ConstantFrame is the tail's peer: a "frame" of fixed arithmetic, as long as level 11's
// median frame just measured, timed the same way over as many frames. Whatever spread it shows
// comes from the machine (timer interrupts and the like charged to the thread), not from the
// game, so the game's p99 over median reads against it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "tools/LevelSession.h"
#include "session/SolutionPlayer.h"
#include "session/SolutionScript.h"

namespace {

namespace fs = std::filesystem;
constexpr long long kWarmFrames = 120;
// Level 11's median frame and timed frame count from the last BM_SolutionFrame run, for the peer.
double gLevel11Median = 0.0;
size_t gLevel11Frames = 0;

double ThreadMicros() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  size_t k = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

void BM_SolutionFrame(benchmark::State& state) {
  const int kLevel = static_cast<int>(state.range(0));
  engine::Log::SetStderrEnabled(false);
  std::string root = ROPEPOSE_SOURCE_DIR;
  char scene[32];
  std::snprintf(scene, sizeof scene, "/assets/scenes/level%02d.json", kLevel);
  std::string error;
  auto script = session::SolutionScript::Load(session::SolutionScript::PathFor(root + scene), error);
  if (!script) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<double> frameMicros;
  long long framesPerPlay = 0;
  std::FILE* rows = nullptr;
  if (const char* path = std::getenv("ROPEPOSE_FRAME_TIMES")) {
    rows = std::fopen(path, "a");
    if (rows && std::ftell(rows) == 0) std::fputs("level,play,frame,step,micros\n", rows);
  }
  int play = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tools::SessionOptions o;
    o.buildList = root + "/assets/build.json";
    o.level = kLevel;
    o.dataDir = (fs::temp_directory_path() / "ropepose-level-bench").string();
    fs::remove_all(o.dataDir);
    tools::LevelSession session(o);
    if (!session.Load(error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    engine::Engine& e = session.Engine();
    session::SolutionPlayer player(script->steps);
    const float dt = 1.0f / 60.0f;
    long long settle = static_cast<long long>(o.settleSeconds / dt);
    long long frame = 0;
    state.ResumeTiming();
    for (;;) {
      bool playing = !player.Done();
      if (!playing && settle-- <= 0) break;
      double t0 = ThreadMicros();
      if (playing) player.Tick(e, dt);
      e.Frame(dt);
      double t1 = ThreadMicros();
      if (++frame <= kWarmFrames) continue;
      frameMicros.push_back(t1 - t0);
      if (rows) std::fprintf(rows, "%d,%d,%lld,%zu,%.2f\n", kLevel, play, frame, player.StepIndex(), t1 - t0);
    }
    framesPerPlay = frame;
    ++play;
  }
  if (rows) std::fclose(rows);
  double median = Percentile(frameMicros, 0.5), p99 = Percentile(frameMicros, 0.99);
  state.counters["frames"] = static_cast<double>(framesPerPlay);
  state.counters["median_us"] = median;
  state.counters["p99_us"] = p99;
  state.counters["p99_over_median"] = median > 0 ? p99 / median : 0.0;
  if (kLevel == 11) {
    gLevel11Median = median;
    gLevel11Frames = frameMicros.size();
  }
}

// A chain of dependent multiply-adds: a fixed amount of work the compiler cannot shorten.
double Spin(long long steps, double x) {
  for (long long i = 0; i < steps; ++i) x = x * 0.999999 + 1e-7;
  return x;
}

void BM_ConstantFrame(benchmark::State& state) {
  const double targetMicros = gLevel11Median > 0.0 ? gLevel11Median : 45.0;
  const size_t frames = gLevel11Frames > 0 ? gLevel11Frames : 4600;
  // Steps per microsecond, from the best of a few timed runs of a million steps.
  double best = 1e30;
  double sink = 1.0;
  for (int k = 0; k < 5; ++k) {
    double t0 = ThreadMicros();
    sink = Spin(1000000, sink);
    best = std::min(best, ThreadMicros() - t0);
  }
  const long long steps = static_cast<long long>(1e6 / best * targetMicros);
  std::vector<double> frameMicros;
  frameMicros.reserve(frames);
  for (auto _ : state) {
    frameMicros.clear();
    for (size_t f = 0; f < frames; ++f) {
      double t0 = ThreadMicros();
      sink = Spin(steps, sink);
      frameMicros.push_back(ThreadMicros() - t0);
    }
  }
  benchmark::DoNotOptimize(sink);
  double median = Percentile(frameMicros, 0.5), p99 = Percentile(frameMicros, 0.99);
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["median_us"] = median;
  state.counters["p99_us"] = p99;
  state.counters["p99_over_median"] = median > 0 ? p99 / median : 0.0;
}
BENCHMARK(BM_SolutionFrame)->ArgName("level")->Arg(11)->Arg(12)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstantFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
