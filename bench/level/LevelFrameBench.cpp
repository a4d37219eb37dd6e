// The whole frame of every level of the build list, played headless from its solution script the
// way the level check plays it. Each iteration loads the level afresh (not timed) and plays the
// solution and the settle time; every frame after the first 120 (the start overlay's tap and the
// first drag) is timed on its own, and so is the level's first frame. Frames are timed in the
// thread's own CPU time, so that a busy machine taking the core away mid-frame does not land in
// the tail.
//
// The tail's peer is a constant frame: a fixed chain of arithmetic as long as the level's median
// frame, run right after each game frame of the same play and timed the same way. Whatever spread
// it shows (timer interrupts and the like charged to the thread) comes from the machine, not from
// the game, so the game's own tail is
//   (p99 − median of the level's frames) − (p99 − median of the constant frames)
// and reads against the constant frame's (p99 − median). The first play of a level only finds its
// median (and warms the caches); the constant frames run from the second play on, and the game's
// figures are taken from those plays too, so both sides share the machine's moments.
//
// Counters per level: median_us, p99_us, const_tail_us (the constant frame's p99 − median),
// own_tail_us, own_over_const, first_us (the median over plays of the level's first frame) and
// first_over_median. After the usual table one line per level repeats them side by side and the
// last line names the heaviest level (the highest median frame).
//
// With --peer=PROGRAM each level is also played, right after ours, by PROGRAM: this benchmark built
// from another commit (its engine, these level files), run as a child for that level alone. The
// table then gives each figure beside the peer's and the ratio ours/peer, and the heaviest level's
// median beside the peer's. The child prints its figures as one "figures ..." line when
// ROPEPOSE_FRAME_FIGURES is set; `scripts/frame-peer.sh` builds such a peer.
//
// With ROPEPOSE_FRAME_TIMES set to a file name, every timed game frame is also appended to that
// file as a CSV row (level, play, frame, solution step, microseconds), to see which part of the
// solution a slow frame belongs to.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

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
constexpr int kPlays = 5;  // the first finds the median; the others are measured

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

// A chain of dependent multiply-adds: a fixed amount of work the compiler cannot shorten.
double Spin(long long steps, double x) {
  for (long long i = 0; i < steps; ++i) x = x * 0.999999 + 1e-7;
  return x;
}

// Spin steps per microsecond, from the best of a few timed runs of a million steps.
double SpinStepsPerMicro() {
  static double perMicro = 0.0;
  if (perMicro > 0.0) return perMicro;
  double best = 1e30, sink = 1.0;
  for (int k = 0; k < 5; ++k) {
    const double t0 = ThreadMicros();
    sink = Spin(1000000, sink);
    best = std::min(best, ThreadMicros() - t0);
  }
  benchmark::DoNotOptimize(sink);
  perMicro = 1e6 / std::max(best, 1e-3);
  return perMicro;
}

struct LevelFigures {
  int level = 0;
  double median = 0, p99 = 0, constMedian = 0, constP99 = 0, first = 0;
  double ConstTail() const { return constP99 - constMedian; }
  double OwnTail() const { return (p99 - median) - ConstTail(); }
  double OwnOverConst() const { return ConstTail() > 0 ? OwnTail() / ConstTail() : 0.0; }
  double FirstOverMedian() const { return median > 0 ? first / median : 0.0; }
};
std::vector<LevelFigures> gFigures;
std::vector<LevelFigures> gPeerFigures;  // by the same index as gFigures; level 0 when the peer failed
std::string gPeer;                      // the peer program, if any

// Plays `level` in the peer program and reads its figures line; false when it gave none.
bool RunPeer(int level, LevelFigures& out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    setenv("ROPEPOSE_FRAME_FIGURES", "1", 1);
    const std::string filter = "--benchmark_filter=^BM_LevelFrame/level:" + std::to_string(level) + "/";
    execl(gPeer.c_str(), gPeer.c_str(), filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const size_t at = text.find("\nfigures ");
  if (at == std::string::npos) return false;
  LevelFigures f;
  if (std::sscanf(text.c_str() + at + 1, "figures %d %lf %lf %lf %lf %lf", &f.level, &f.median, &f.p99, &f.constMedian,
                  &f.constP99, &f.first) != 6 || f.level != level)
    return false;
  out = f;
  return true;
}

void BM_LevelFrame(benchmark::State& state, int level, const std::string& scenePath) {
  engine::Log::SetStderrEnabled(false);
  const std::string root = ROPEPOSE_SOURCE_DIR;
  std::string error;
  auto script = session::SolutionScript::Load(session::SolutionScript::PathFor(scenePath), error);
  if (!script) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::FILE* rows = nullptr;
  if (const char* path = std::getenv("ROPEPOSE_FRAME_TIMES")) {
    rows = std::fopen(path, "a");
    if (rows && std::ftell(rows) == 0) std::fputs("level,play,frame,step,micros\n", rows);
  }
  std::vector<double> game, constant, firsts, warm;
  long long spinSteps = 0;
  long long framesPerPlay = 0;
  double sink = 1.0;
  int play = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tools::SessionOptions o;
    o.buildList = root + "/assets/build.json";
    o.level = level;
    o.dataDir = (fs::temp_directory_path() / ("ropepose-level-frame-bench-" + std::to_string(getpid()))).string();
    fs::remove_all(o.dataDir);
    tools::LevelSession session(o);
    if (!session.Load(error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    engine::Engine& e = session.Engine();
    session::SolutionPlayer player(script->steps);
    const float dt = 1.0f / 60.0f;
    long long settle = static_cast<long long>(o.settleSeconds / dt);
    long long frame = 0;
    // The first play finds the median that the constant frame of the later plays lasts.
    if (play == 1) spinSteps = static_cast<long long>(SpinStepsPerMicro() * Percentile(warm, 0.5));
    std::vector<double>& into = play == 0 ? warm : game;
    state.ResumeTiming();
    for (;;) {
      const bool playing = !player.Done();
      if (!playing && settle-- <= 0) break;
      const double t0 = ThreadMicros();
      if (playing) player.Tick(e, dt);
      e.Frame(dt);
      const double t1 = ThreadMicros();
      if (++frame == 1) firsts.push_back(t1 - t0);
      if (frame <= kWarmFrames) continue;
      into.push_back(t1 - t0);
      if (rows) std::fprintf(rows, "%d,%d,%lld,%zu,%.2f\n", level, play, frame, player.StepIndex(), t1 - t0);
      if (play == 0) continue;
      const double c0 = ThreadMicros();
      sink = Spin(spinSteps, sink);
      constant.push_back(ThreadMicros() - c0);
    }
    framesPerPlay = frame;
    ++play;
  }
  benchmark::DoNotOptimize(sink);
  if (rows) std::fclose(rows);
  if (game.empty()) game = warm;  // a single play: no peer
  LevelFigures f;
  f.level = level;
  f.median = Percentile(game, 0.5);
  f.p99 = Percentile(game, 0.99);
  f.constMedian = Percentile(constant, 0.5);
  f.constP99 = Percentile(constant, 0.99);
  f.first = Percentile(firsts, 0.5);
  state.counters["frames"] = static_cast<double>(framesPerPlay);
  state.counters["median_us"] = f.median;
  state.counters["p99_us"] = f.p99;
  state.counters["const_tail_us"] = f.ConstTail();
  state.counters["own_tail_us"] = f.OwnTail();
  state.counters["own_over_const"] = f.ConstTail() > 0 ? f.OwnTail() / f.ConstTail() : 0.0;
  state.counters["first_us"] = f.first;
  state.counters["first_over_median"] = f.median > 0 ? f.first / f.median : 0.0;
  if (constant.empty()) return;
  gFigures.push_back(f);
  if (std::getenv("ROPEPOSE_FRAME_FIGURES"))
    std::printf("\nfigures %d %.3f %.3f %.3f %.3f %.3f\n", f.level, f.median, f.p99, f.constMedian, f.constP99, f.first);
  if (gPeer.empty()) return;
  LevelFigures peer;
  if (!RunPeer(level, peer)) {
    std::fprintf(stderr, "level_frame_bench: the peer gave no figures for level %d\n", level);
    peer = LevelFigures{};
  }
  gPeerFigures.push_back(peer);
  if (peer.level != 0) {
    state.counters["peer_median_us"] = peer.median;
    state.counters["median_over_peer"] = peer.median > 0 ? f.median / peer.median : 0.0;
  }
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

void PrintFigures() {
  if (gFigures.empty()) return;
  const bool peers = !gPeerFigures.empty();
  std::printf("\n%5s %10s %10s %14s %12s %9s %10s %9s", "level", "median_us", "p99_us", "const_tail_us", "own_tail_us",
              "own/const", "first_us", "first/med");
  if (peers)
    std::printf(" | %10s %9s %9s %9s %9s", "peer_med", "med/peer", "peer_o/c", "peer_f/m", "p99/peer");
  std::printf("\n");
  size_t heaviest = 0;
  for (size_t i = 0; i < gFigures.size(); ++i) {
    const LevelFigures& f = gFigures[i];
    std::printf("%5d %10.1f %10.1f %14.1f %12.1f %8.2fx %10.1f %8.1fx", f.level, f.median, f.p99, f.ConstTail(),
                f.OwnTail(), f.OwnOverConst(), f.first, f.FirstOverMedian());
    if (peers && i < gPeerFigures.size() && gPeerFigures[i].level != 0) {
      const LevelFigures& p = gPeerFigures[i];
      std::printf(" | %10.1f %8.2fx %8.2fx %8.1fx %8.2fx", p.median, Ratio(f.median, p.median), p.OwnOverConst(),
                  p.FirstOverMedian(), Ratio(f.p99, p.p99));
    }
    std::printf("\n");
    if (f.median > gFigures[heaviest].median) heaviest = i;
  }
  const LevelFigures& h = gFigures[heaviest];
  std::printf("heaviest level: %d (median frame %.1f us, p99 %.1f us)", h.level, h.median, h.p99);
  if (peers && heaviest < gPeerFigures.size() && gPeerFigures[heaviest].level != 0) {
    const LevelFigures& p = gPeerFigures[heaviest];
    std::printf("; the peer's %.1f us, %.2fx of it", p.median, Ratio(h.median, p.median));
  }
  std::printf("\n");
  // The worst of each goal figure over the levels.
  double worstTail = 0, worstFirst = 0;
  for (const LevelFigures& f : gFigures) {
    worstTail = std::max(worstTail, f.OwnOverConst());
    worstFirst = std::max(worstFirst, f.FirstOverMedian());
  }
  std::printf("worst own tail over the constant frame's: %.2fx; worst first frame over the median: %.1fx\n", worstTail,
              worstFirst);
}

}  // namespace

int main(int argc, char** argv) {
  // --peer=PROGRAM is ours; the rest go to the benchmark library.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--peer=", 0) == 0) gPeer = arg.substr(7);
    else argv[kept++] = argv[i];
  }
  argc = kept;
  if (!gPeer.empty() && access(gPeer.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "level_frame_bench: the peer program %s cannot be run\n", gPeer.c_str());
    return 1;
  }
  // Every level of the build list that has a solution, in build order.
  const std::string root = ROPEPOSE_SOURCE_DIR;
  engine::SceneManager list;
  std::string error;
  if (!list.LoadBuildList(root + "/assets/build.json", error)) {
    std::fprintf(stderr, "level_frame_bench: %s\n", error.c_str());
    return 1;
  }
  const std::vector<std::string>& scenes = list.BuildList();
  for (int level = 1; level < static_cast<int>(scenes.size()); ++level) {
    const std::string scene = scenes[static_cast<size_t>(level)];
    if (!fs::exists(session::SolutionScript::PathFor(scene))) continue;
    benchmark::RegisterBenchmark(("BM_LevelFrame/level:" + std::to_string(level)).c_str(),
                                 [level, scene](benchmark::State& state) { BM_LevelFrame(state, level, scene); })
        ->Iterations(kPlays)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  PrintFigures();
  benchmark::Shutdown();
  return 0;
}
