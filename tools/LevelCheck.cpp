// level_check: plays every level's solution headless and reports, for each, whether it was won,
// in how many frames and the highest rope strain reached; then plays each trap level's losing
// script and reports the tear-off. For every session it also reports how smoothly things moved:
// the largest jump of a rope head or rope end in one frame, the deepest a rope sank into a body
// it should lie on, and after a tear the fastest flung body part and how long the ragdoll took to
// come to rest. Exits non-zero when a level fails its check or any of those passes its limit.
//
//   level_check [--build-list assets/build.json] [--work DIR] [--level K] [--jobs N] [--solve]
//               [--max-assignments N] [--fps 20,60,144] [--stall S]
//
// --fps plays every script at each of these frame rates (the script's times are seconds, so the
// same presses and releases come at the same game times) and fails a level whose verdicts differ
// between the rates, or whose highest strain strays more than 5 % from the 60 fps run's (the
// first rate's when 60 is not among them; --strain-tolerance changes the 5 %). --stall plays the
// reference rate once more with a frame of S seconds half-way through every step with room for
// it: a slow frame must change no verdict either. The motion limits (jump, depth, fling, settle)
// are per frame of 60 fps and judge only the plain 60 fps runs.
//
// Sessions play in child processes, as many at once as there are cores (--jobs); the table comes
// out in the same order whatever finishes first.
//
// With --solve it then hands every checked level to the level solver, which searches it from its
// scene alone, and adds the solver's verdicts: a level fails when the solver finds no win, when a
// trap level (one with a losing script) has no tearing assignment, or when it is won before any
// rope is pulled, when a declared losing idea wins, or when the naive strategy wins a level from
// --naive-loses-from on. --max-assignments bounds the solver's search per level; tears are looked
// for on trap levels only, until the first (--count-tears: all). --markdown-out and --json-out
// write the levels page and the figures for the difficulty plot.

#include <algorithm>
#include <chrono>
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/platform/EventRecorder.h"
#include "tools/LevelSession.h"
#include "tools/solver/Solver.h"

namespace fs = std::filesystem;

namespace {

bool AnalyticsHas(const fs::path& dataDir, const std::string& status) {
  engine::platform::EventRecorder::Flush();  // lines queued by the game reach the file first
  std::ifstream in(dataDir / "analytics.jsonl");
  std::string line;
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.value("call", "") == "progression" && j.value("status", "") == status) return true;
  }
  return false;
}

// The build list's scene files, read the way the game reads them.
std::vector<std::string> SceneList(const std::string& buildList, std::string& error) {
  engine::SceneManager list;
  if (!list.LoadBuildList(buildList, error)) return {};
  return list.BuildList();
}

// The motion columns of a session's line, and what in them breaks a limit.
std::string MotionColumns(const tools::SessionResult& r) {
  const tools::MotionFigures& m = r.motion;
  char buffer[96];
  if (m.torn)
    std::snprintf(buffer, sizeof buffer, "%-6.3f %-6.3f %-6.2f %-6.2f", m.maxJump, m.maxDepth, m.tearSpeed,
                  m.settled ? m.settleSeconds : m.watchedAfterTear);
  else
    std::snprintf(buffer, sizeof buffer, "%-6.3f %-6.3f %-6s %-6s", m.maxJump, m.maxDepth, "-", "-");
  return buffer;
}

// Sessions after a tear play on until the ragdoll has visibly rested, at most this long.
constexpr float kRagdollWatchSeconds = 8.0f;

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"level_check: every level won by its solution, every trap sprung by its losing script"};
  std::string buildList = std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json";
  std::string work;
  int only = -1;
  int trace = 0;
  std::string shots;
  bool inProcess = false;
  int jobs = tools::DefaultJobs();
  std::vector<int> rates;
  float stall = 0.0f;
  cli.add_option("--fps", rates, "Play every script at each of these frame rates and compare the runs")
      ->delimiter(',')
      ->check(CLI::Range(5, 1000));
  cli.add_option("--stall", stall, "Also play the reference rate with a frame this long half-way through every step (at most 1/3 s)")
      ->check(CLI::Range(0.0f, 0.34f));
  float strainTolerance = 5.0f;
  cli.add_option("--strain-tolerance", strainTolerance, "Percent by which a rate's highest strain may differ from the reference run's")
      ->check(CLI::Range(0.0f, 1000.0f));
  bool motionLimits = true;
  cli.add_flag("!--no-motion-limits", motionLimits,
               "Report the jump, depth, fling and settle figures without failing a level on them");
  std::vector<std::string> relaxed;
  cli.add_option("--relax", relaxed,
                 "Report these motion figures without failing a level on them: jump, depth, fling, settle")
      ->delimiter(',')
      ->check(CLI::IsMember({"jump", "depth", "fling", "settle"}));
  cli.add_flag("--in-process", inProcess, "Play every session in this process, one after another (for debugging)");
  cli.add_option("--jobs,-j", jobs, "Sessions played at once, each in a child process (default: $JOBS, else the available cores)")
      ->check(CLI::PositiveNumber);
  cli.add_option("--shots", shots, "Keep a picture of each session's last frame in this folder");
  cli.add_option("--trace", trace, "Print winch states and attach points every N frames");
  cli.add_option("--build-list", buildList, "Build list");
  cli.add_option("--work", work,
                 "Folder for the sessions' data folders, each emptied before its session (default: a fresh one of its own)");
  cli.add_option("--level", only, "Check only this build index");
  bool solve = false;
  solver::SolverOptions solverBase;
  cli.add_flag("--solve", solve, "Also search every checked level with the level solver and fail it on the solver's verdicts");
  cli.add_option("--max-assignments", solverBase.maxAssignments, "With --solve: assignments the solver tries per level at most")
      ->check(CLI::Range(1LL, 100000000LL));
  cli.add_option("--max-orders", solverBase.maxOrders, "With --solve: orders of one assignment searched one rope at a time for a win at most")
      ->check(CLI::Range(0, 100000));
  cli.add_option("--max-stages", solverBase.maxStages, "With --solve: holds in one plan at most")->check(CLI::Range(1, 32));
  solverBase.countTears = false;
  cli.add_flag("--count-tears", solverBase.countTears,
               "With --solve: count every tearing assignment (else tears are looked for on trap levels, until the first)");
  std::string markdownOut, jsonOut;
  cli.add_option("--markdown-out", markdownOut, "With --solve: write the levels page (docs/levels.md) to this file");
  cli.add_option("--json-out", jsonOut, "With --solve: write the solver's figures per level (for plot_difficulty.py) to this file");
  int naiveFrom = solver::kNaiveLosesFrom;
  cli.add_option("--naive-loses-from", naiveFrom,
                 "With --solve: fail a level from this build index on when the naive strategy wins it (0: never)");
  CLI11_PARSE(cli, argc, argv);

  engine::Log::SetStderrEnabled(false);
  tools::MotionLimits limits;
  constexpr float kNoLimit = std::numeric_limits<float>::infinity();
  for (const std::string& r : relaxed) {
    if (r == "jump") limits.jump = kNoLimit;
    if (r == "depth") limits.depth = kNoLimit;
    if (r == "fling") limits.tearSpeed = kNoLimit;
    if (r == "settle") limits.settleSeconds = kNoLimit;
  }
  std::string error;
  auto scenes = SceneList(buildList, error);
  if (scenes.empty()) {
    std::fprintf(stderr, "level_check: %s\n", error.c_str());
    return 2;
  }
  const bool ownWork = work.empty();
  if (ownWork) {
    work = tools::FreshWorkFolder("level-check", error);
    if (work.empty()) {
      std::fprintf(stderr, "level_check: %s\n", error.c_str());
      return 2;
    }
  }
  // Every session of the check, in the order of the table: each level's solution, then its trap.
  const bool rateMode = !rates.empty() || stall > 0.0f;
  if (rates.empty()) rates.push_back(60);
  // The run the others are held against.
  const int referenceRate = std::find(rates.begin(), rates.end(), 60) != rates.end() ? 60 : rates.front();
  // Every run of a script: a rate, and the reference rate again with stalls (keyed negative).
  std::vector<int> runs(rates.begin(), rates.end());
  if (stall > 0.0f) runs.push_back(-referenceRate);
  auto runName = [](int run) { return run > 0 ? std::to_string(run) + " fps" : std::to_string(-run) + " fps+stall"; };
  struct Row {
    int level = 0;
    std::string name;
    std::string error;  // the level's script could not be read: no session
    bool trap = false;
    tools::SessionOptions options;
    int rate = 60;
  };
  std::vector<Row> rows;
  for (int i = 1; i < static_cast<int>(scenes.size()); ++i) {
    if (only >= 0 && i != only) continue;
    auto script = session::SolutionScript::Load(session::SolutionScript::PathFor(scenes[i]), error);
    std::string name = fs::path(scenes[i]).stem().string();
    if (!script) {
      rows.push_back({i, name, error, false, {}});
      continue;
    }
    for (int run : runs) {
      const int rate = std::abs(run);
      // Each rate's sessions keep their own data folders and pictures.
      const std::string tag = rateMode ? "-" + std::to_string(rate) + (run < 0 ? "fps-stall" : "fps") : "";
      tools::SessionOptions o;
      o.buildList = buildList;
      o.level = i;
      o.dataDir = (fs::path(work) / (name + tag + "-win")).string();
      fs::remove_all(o.dataDir);
      o.steps = script->steps;
      o.pressNext = true;
      o.traceEvery = trace;
      o.dt = 1.0f / static_cast<float>(rate);
      o.stallSeconds = run < 0 ? stall : 0.0f;
      if (!shots.empty()) o.screenshotAtEnd = (fs::path(shots) / (name + tag + "-win.png")).string();
      rows.push_back({i, name, "", false, o, run});

      if (!script->lose.empty()) {
        tools::SessionOptions lo = o;
        lo.dataDir = (fs::path(work) / (name + tag + "-lose")).string();
        fs::remove_all(lo.dataDir);
        lo.steps = script->lose;
        lo.pressNext = false;
        lo.traceEvery = trace;
        lo.watchAfterTear = kRagdollWatchSeconds;
        if (!shots.empty()) {
          lo.screenshotAtEnd = (fs::path(shots) / (name + tag + "-lose.png")).string();
          lo.screenshotAfterTear = (fs::path(shots) / (name + tag + "-tear.png")).string();
        }
        rows.push_back({i, name, "", true, lo, run});
      }
    }
  }

  int failures = 0;
  long long framesPlayed = 0;
  double secondsPlayed = 0.0;
  // What each rate's run of a script came to, for the comparison between the rates.
  struct Verdict {
    bool won = false, lost = false, torn = false;
    float maxStrain = 0.0f;
    long long finishFrame = -1;
  };
  std::map<std::pair<int, bool>, std::map<int, Verdict>> verdicts;  // (level, trap) -> rate -> verdict
  // One row of the table for a session that has been played.
  auto report = [&](const Row& row, const tools::SessionResult& r) {
    framesPlayed += r.frames;
    secondsPlayed += r.seconds;
    const tools::SessionOptions& o = row.options;
    verdicts[{row.level, row.trap}][row.rate] = {r.won, r.lost, r.limbTorn, r.maxStrain, r.finishFrame};
    // Jumps and depths are judged per frame of 60 fps.
    const bool judgeMotion = motionLimits && row.rate == 60;
    const std::string shown =
        rateMode ? row.name + " @" + std::to_string(std::abs(row.rate)) + (row.rate < 0 ? "+stall" : "") : row.name;
    if (row.trap) {
      bool trapOk = r.lost && !r.wonAndLost && r.failShown && r.limbTorn && r.moneyAfter == r.moneyBefore &&
                    r.headsInMove.empty();
      std::string trapNotes = trapOk ? "limb torn, fail screen"
                                     : std::string("trap did not spring as expected") + (r.limbTorn ? "" : ", no tear") +
                                           (r.failShown ? "" : ", no fail screen") + (r.wonAndLost ? ", also won" : "");
      const std::string trapMotion = judgeMotion ? tools::MotionFailures(r.motion, limits) : std::string();
      if (!trapMotion.empty()) {
        trapOk = false;
        trapNotes += "; " + trapMotion;
      }
      std::printf("%-6s %-28s %-5s %-7lld %-10.3f %s %s\n", "", (shown + " (trap)").c_str(), r.won ? "yes" : "no",
                  r.finishFrame, r.maxStrain, MotionColumns(r).c_str(), trapNotes.c_str());
      failures += trapOk ? 0 : 1;
      return;
    }
    std::string notes;
    // A level whose start already matches its target pose would be won by the first tap.
    bool instant = r.won && r.finishFrame >= 0 && r.finishFrame <= 5;
    if (instant) notes += "won before any rope was pulled; ";
    bool ok = !instant && r.won && r.successShown && r.moneyAfter - r.moneyBefore == 22 && r.nextPressed &&
              AnalyticsHas(o.dataDir, "complete") && !r.limbTorn && r.headsInMove.empty();
    // Once the level is won before any pull, the rest of the script plays on an ended level: what
    // it then fails to find or do says nothing more, and the check stops at that.
    if (!instant) {
      if (!r.won) notes += "not won; ";
      if (r.won && !r.successShown) notes += "no success screen; ";
      if (r.moneyAfter - r.moneyBefore != 22) notes += "paid " + std::to_string(r.moneyAfter - r.moneyBefore) + "; ";
      if (r.won && !AnalyticsHas(o.dataDir, "complete")) notes += "no complete report; ";
      if (r.limbTorn) notes += "a limb was torn; ";
      for (auto& w : r.headsInMove) notes += "head of \"" + w + "\" still dragged after the last step; ";
      for (auto& e : r.errors) notes += e + "; ";
    }
    if (ok) notes = "success screen, +22, complete report";
    const std::string motion = judgeMotion ? tools::MotionFailures(r.motion, limits) : std::string();
    if (!motion.empty()) {
      ok = false;
      notes += "; " + motion;
    }
    std::printf("%-6d %-28s %-5s %-7lld %-10.3f %s %s\n", row.level, shown.c_str(), r.won ? "yes" : "no",
                r.finishFrame, r.maxStrain, MotionColumns(r).c_str(), notes.c_str());
    failures += ok ? 0 : 1;
  };
  auto reportError = [&](const Row& row) {
    std::printf("%-6d %-28s %-5s %-7s %-10s %s\n", row.level, row.name.c_str(), "-", "-", "-", row.error.c_str());
    ++failures;
  };

  const auto wallStart = std::chrono::steady_clock::now();
  std::printf("%-6s %-28s %-5s %-7s %-10s %-6s %-6s %-6s %-6s %s\n", "level", "scene", "won", "frames", "max strain",
              "jump", "depth", "fling", "settle", "notes");
  if (inProcess) {
    for (const Row& row : rows) {
      if (!row.error.empty()) reportError(row);
      else report(row, tools::LevelSession(row.options).Run());
    }
  } else {
    // The sessions play side by side in child processes; their rows come out in the table's order.
    std::vector<tools::SessionOptions> sessions;
    std::vector<size_t> rowOf;
    for (size_t k = 0; k < rows.size(); ++k)
      if (rows[k].error.empty()) {
        sessions.push_back(rows[k].options);
        rowOf.push_back(k);
      }
    size_t printed = 0;  // rows printed so far
    tools::RunIsolatedSessions(sessions, jobs, [&](size_t index, const tools::SessionResult& r, const std::string& out) {
      for (; printed < rowOf[index]; ++printed) reportError(rows[printed]);
      std::fwrite(out.data(), 1, out.size(), stdout);
      report(rows[printed++], r);
      std::fflush(stdout);
    });
    for (; printed < rows.size(); ++printed) reportError(rows[printed]);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double played = secondsPlayed;
  std::printf("played %lld frames (%.1f s of game time) in %.2f s: %.0fx real time\n", framesPlayed, played, wall,
              wall > 0 ? played / wall : 0.0);

  if (rateMode) {
    // Every rate's verdicts against the reference run's: the same win, loss and tear, and the
    // highest strain within the tolerance (5 %).
    std::printf("\n%-6s %-8s", "level", "script");
    for (int run : runs) std::printf(" %-22s", runName(run).c_str());
    std::printf(" %s\n", "verdict");
    for (const auto& [key, byRate] : verdicts) {
      const auto ref = byRate.find(referenceRate);
      std::string problems;
      std::printf("%-6d %-8s", key.first, key.second ? "lose" : "solution");
      for (int rate : runs) {
        const auto it = byRate.find(rate);
        if (it == byRate.end()) {
          std::printf(" %-22s", "-");
          continue;
        }
        const Verdict& v = it->second;
        char cell[64];
        std::snprintf(cell, sizeof cell, "%s %lld %.3f", v.won ? "won" : v.torn ? "torn" : v.lost ? "lost" : "none",
                      v.finishFrame, v.maxStrain);
        std::printf(" %-22s", cell);
        if (ref == byRate.end() || rate == referenceRate) continue;
        const Verdict& w = ref->second;
        if (v.won != w.won || v.lost != w.lost || v.torn != w.torn)
          problems += runName(rate) + " verdict differs; ";
        if (w.maxStrain > 0.0f && std::fabs(v.maxStrain - w.maxStrain) > 0.01f * strainTolerance * w.maxStrain)
          problems += runName(rate) + " strain off by " +
                      std::to_string(static_cast<int>(std::lround(100.0 * (v.maxStrain - w.maxStrain) / w.maxStrain))) +
                      " %; ";
      }
      std::printf(" %s\n", problems.empty() ? "same" : problems.c_str());
      if (!problems.empty()) ++failures;
    }
  }

  if (solve) {
    // The solver's verdicts, level by level, from the scene alone (no script).
    std::vector<solver::LevelReport> reports;
    nlohmann::json figures = nlohmann::json::array();
    std::printf("\n%-6s %-10s %-6s %-7s %-6s %-7s %-6s %-30s %s\n", "level", "scene", "wins", "short", "tears", "prepull",
                "score", "naive", "solver's verdict");
    for (int i = 1; i < static_cast<int>(scenes.size()); ++i) {
      if (only >= 0 && i != only) continue;
      const std::string name = fs::path(scenes[i]).stem().string();
      solver::SolverOptions o = solverBase;
      o.buildList = buildList;
      o.level = i;
      o.jobs = jobs;
      o.dataDir = (fs::path(work) / (name + "-solve")).string();
      fs::remove_all(o.dataDir);
      solver::LevelReport r = solver::SolveLevel(o);
      {
        std::ifstream in(scenes[i]);
        const auto scene = nlohmann::json::parse(in, nullptr, false);
        r.idea = scene.is_object() && scene.contains("idea") && scene["idea"].is_string() ? scene["idea"].get<std::string>() : "-";
      }
      reports.push_back(r);
      const std::vector<std::string> failed = solver::VerdictFailures(r, solver::IsTrapLevel(scenes[i]), naiveFrom);
      std::string verdict;
      for (const auto& f : failed) verdict += (verdict.empty() ? "" : "; ") + f;
      if (failed.empty()) verdict = r.exhaustive ? "solved" : "solved (budget cut the assignments)";
      char shortest[32];
      std::snprintf(shortest, sizeof shortest, "%.1f s", r.shortestHold);
      std::printf("%-6d %-10s %-6d %-7s %-6d %-7s %-6.2f %-30s %s\n", i, name.c_str(), r.winning, r.solved ? shortest : "-",
                  r.losing, r.wonBeforePull ? "yes" : "no", r.score, solver::NaiveVerdict(r).c_str(), verdict.c_str());
      std::fflush(stdout);
      figures.push_back(nlohmann::json({{"level", i},
                         {"name", name},
                         {"score", r.score},
                         {"solved", r.solved},
                         {"trap", solver::IsTrapLevel(scenes[i])},
                         {"winningAssignments", r.winning},
                         {"plausibleAssignments", r.plausibleAssignments},
                         {"plausibleWinning", r.plausibleWinning},
                         {"orderConstraints", r.orderConstraints},
                         {"naive", solver::NaiveVerdict(r)},
                         {"verdicts", failed}}));
      failures += failed.empty() ? 0 : 1;
    }
    if (!jsonOut.empty()) {
      std::ofstream f(jsonOut);
      f << nlohmann::json{{"levels", figures}}.dump(1) << "\n";
      if (!f) {
        std::fprintf(stderr, "level_check: could not write %s\n", jsonOut.c_str());
        ++failures;
      }
    }
    if (!markdownOut.empty()) {
      std::ofstream f(markdownOut);
      f << solver::LevelsPage(reports, solverBase);
      if (!f) {
        std::fprintf(stderr, "level_check: could not write %s\n", markdownOut.c_str());
        ++failures;
      }
    }
  }
  std::printf("%s\n", failures == 0 ? "all levels pass" : (std::to_string(failures) + " check(s) failed").c_str());
  if (ownWork) {
    // The sessions' folders are kept for a look when something failed.
    std::error_code ec;
    if (failures == 0) fs::remove_all(work, ec);
    else std::printf("the sessions' data folders are in %s\n", work.c_str());
  }
  return failures == 0 ? 0 : 1;
}
