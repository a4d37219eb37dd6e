// level_solver: finds every level's solutions from its scene alone (see Solver.h for the search
// and the difficulty score) and reports, per level: solved, the distinct winning assignments,
// the shortest total hold, the losing (tearing) assignments (with all heads on first or one rope
// at a time), whether it is won before any rope is pulled, and the score. Exits non-zero when a
// level has no win, a trap level (its solution file has a "lose" script) has no tearing
// assignment, or a level is won before any pull.
//
//   level_solver [--build-list assets/build.json] [--level K] [--jobs N] [--seed S]
//                [--max-orders N] [--json FILE] [--markdown FILE] [--write-solutions]

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "tools/LevelSession.h"
#include "tools/solver/Solver.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Gives null for a file that does not open and, with the parser's exceptions off, a discarded
// value for malformed text. Both fail is_object(), so callers test that before they use the
// result.
json ReadJson(const std::string& path) {
  std::ifstream in(path);
  if (!in) return json();
  std::stringstream s;
  s << in.rdbuf();
  return json::parse(s.str(), nullptr, false);
}

// The order of the checks matters: operator[] on a const json must not be given an absent key, and
// get<std::string>() throws on another type. An absent, empty or non-string idea becomes "-".
std::string Idea(const json& scene) {
  if (scene.is_object() && scene.contains("idea") && scene["idea"].is_string() && !scene["idea"].get<std::string>().empty())
    return scene["idea"].get<std::string>();
  return "-";
}

// One decimal, for the printed table; the JSON output takes the unrounded seconds from the report.
std::string Seconds(float s) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f s", s);
  return b;
}


}  // namespace

// Ends with 0 when no level fails, 1 when a verdict fails or a solution file cannot be written,
// and 2 when the setup, the JSON file or the markdown file fails.
int main(int argc, char** argv) {
  CLI::App cli{"level_solver: every level's solutions found from its scene alone"};
  std::string buildList = std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json";
  std::string work;
  std::string jsonOut, markdownOut;
  bool writeSolutions = false;
  bool verbose = false;
  // A negative value leaves the level filter off.
  int only = -1;
  solver::SolverOptions base;
  base.jobs = tools::DefaultJobs();
  cli.add_option("--build-list", buildList, "Build list");
  cli.add_option("--work", work,
                 "Folder for the levels' data folders, each emptied before its level (default: a fresh one of its own)");
  cli.add_option("--level", only, "Solve only this build index");
  cli.add_option("--jobs", base.jobs, "Candidate sessions at once (default: $JOBS, else the available cores)")->check(CLI::Range(1, 1024));
  cli.add_option("--seed", base.seed, "Seed of the assignment choice when the budget cuts");
  // With a step of 0.5 and a cap of 3, SolveLevel tries taps of 0.1, 0.2 and 0.3 s, then 0.5, 1.0
  // and so on to 3.0: nine durations for each winch held in a stage.
  cli.add_option("--hold-step", base.holdStep, "Hold durations are multiples of this (seconds)")->check(CLI::Range(0.05, 10.0));
  cli.add_option("--hold-cap", base.holdCap, "Longest hold tried (seconds)")->check(CLI::Range(0.05, 30.0));
  cli.add_option("--max-stages", base.maxStages, "Holds in one plan at most")->check(CLI::Range(1, 32));
  cli.add_option("--max-assignments", base.maxAssignments, "Assignments tried per level at most")->check(CLI::Range(1LL, 100000000LL));
  // SolveLevel shuffles a longer list of win orders with the seed and cuts it to this length, so 0
  // drops them all. The orders played to find tears are not limited by it.
  cli.add_option("--max-orders", base.maxOrders, "Orders of one assignment searched one rope at a time for a win at most")
      ->check(CLI::Range(0, 100000));
  // Kept apart from the solver options because it changes the verdict and not the search.
  int naiveFrom = solver::kNaiveLosesFrom;
  cli.add_option("--naive-loses-from", naiveFrom,
                 "Fail a level from this build index on when the naive strategy wins it (0: never)");
  // The leading "!" makes CLI11 store false in base.naive when the flag is given. With
  // --naive-only the strategy is played all the same.
  cli.add_flag("!--no-naive", base.naive, "Do not play the naive strategy");
  cli.add_flag("--naive-only", base.naiveOnly,
               "Play only the naive strategy and judge only it (quick: a few sessions per level)");
  cli.add_flag("--verbose", verbose, "Print every pair probe and every assignment's outcome");
  cli.add_option("--json", jsonOut, "Write the figures to this file");
  cli.add_option("--markdown", markdownOut, "Write the levels page (docs/levels.md: the table of the figures) to this file");
  cli.add_flag("--write-solutions", writeSolutions,
               "Write each solved level's shortest solution as its solution script's steps (its lose script stays)");
  CLI11_PARSE(cli, argc, argv);
  // With a step of 2 and a cap of 1 no whole step would fit, and the search would be left with the
  // short taps alone.
  if (base.holdStep > base.holdCap) {
    std::fprintf(stderr, "level_solver: --hold-step %.2f is longer than --hold-cap %.2f\n", base.holdStep, base.holdCap);
    return 2;
  }

  // Silences the engine's log on stderr; this tool's own messages go through std::fprintf and
  // still appear.
  engine::Log::SetStderrEnabled(false);
  std::string error;
  engine::SceneManager list;
  if (!list.LoadBuildList(buildList, error)) {
    std::fprintf(stderr, "level_solver: %s\n", error.c_str());
    return 2;
  }
  const std::vector<std::string> scenes = list.BuildList();
  // Remembered because work is filled in below: a folder made here is removed at the end, one
  // given with --work stays.
  const bool ownWork = work.empty();
  if (ownWork) {
    work = tools::FreshWorkFolder("level-solver", error);
    if (work.empty()) {
      std::fprintf(stderr, "level_solver: %s\n", error.c_str());
      return 2;
    }
  }
  const auto start = std::chrono::steady_clock::now();

  // "turn w/t": of the wins and the tears, those found only one rope at a time; "orders": the
  // orders played one rope at a time.
  std::printf("%-6s %-9s %-6s %-6s %-6s %-6s %-6s %-6s %-6s %-9s %-7s %-7s %-6s %-9s %-8s %-30s %s\n", "level", "scene",
              "heads", "limbs", "pairs", "tried", "wins", "short", "tears", "turn w/t", "orders", "prepull", "score",
              "sessions", "game/s", "naive", "shortest solution");
  json out = json::object();
  out["levels"] = json::array();
  int failures = 0;
  long long sessions = 0;
  double game = 0.0;
  std::vector<solver::LevelReport> reports;
  // The loop counter is the build index that --level and the reports use; index 0 is passed over.
  for (int i = 1; i < static_cast<int>(scenes.size()); ++i) {
    if (only >= 0 && i != only) continue;
    const std::string name = fs::path(scenes[i]).stem().string();
    const std::string solutionPath = session::SolutionScript::PathFor(scenes[i]);
    const bool trap = solver::IsTrapLevel(scenes[i]);
    solver::SolverOptions o = base;
    o.buildList = buildList;
    o.level = i;
    o.dataDir = (fs::path(work) / name).string();
    // Deletes whatever an earlier run left under this scene's name, so old data cannot change the
    // result. Scenes with the same stem share the folder, one after the other.
    fs::remove_all(o.dataDir);
    // Levels are solved one at a time and the parallel work happens inside this call. The job
    // server's pipe and the shared tear flag are globals of the solver, so two calls must not
    // overlap in one process.
    solver::LevelReport r = solver::SolveLevel(o);
    r.scene = name;
    r.idea = Idea(ReadJson(scenes[i]));
    sessions += r.sessions;
    game += r.gameSeconds;
    std::string notes;
    std::vector<std::string> failed;
    // SolveLevel returns before the search in this mode, so r.solved is not set by a win and
    // VerdictFailures would report "no win found".
    if (base.naiveOnly) {
      // Only the naive verdict and the session's own errors judge.
      failed = r.errors;
      // With a limit of 12, a naive win on level 11 passes and one on level 12 fails; 0 turns the
      // check off.
      if (naiveFrom > 0 && i >= naiveFrom && solver::NaiveWin(r))
        failed.push_back("the naive strategy wins (" + solver::NaiveName(solver::NaiveWin(r)->variant) + ")");
    } else {
      // Already includes r.errors and the naive check, so neither is added again here.
      failed = solver::VerdictFailures(r, trap, naiveFrom);
    }
    for (auto& f : failed) notes += f + "; ";
    // A note and not a failure: ok looks at the failed list alone, so a level with a cut budget
    // can still pass.
    if (!r.exhaustive) notes += "budget cut the assignments; ";
    const bool ok = failed.empty();
    failures += ok ? 0 : 1;
    // The flags add up as 0 or 1. A useful pair is also reachable, so "3/8" reads as 3 useful
    // pairs among 8 reachable ones.
    int reachable = 0, useful = 0;
    for (auto& p : r.pairs) {
      reachable += p.reachable;
      useful += p.useful;
    }
    char pairs[32];
    std::snprintf(pairs, sizeof pairs, "%d/%d", useful, reachable);
    char turn[32];
    std::snprintf(turn, sizeof turn, "%d/%d", r.winningInTurn, r.losingInTurn);
    // Game seconds played per real second over all child processes: 120 s of game in 4 s gives 30.
    const double rate = r.wallSeconds > 0 ? r.gameSeconds / r.wallSeconds : 0.0;
    std::printf("%-6d %-9s %-6zu %-6zu %-6s %-6lld %-6d %-6s %-6d %-9s %-7lld %-7s %-6.2f %-9lld %-8.0f %-30s %s%s%s\n",
                i, name.c_str(), r.winches.size(), r.limbs.size(), pairs, r.assignmentsTried, r.winning,
                r.solved ? Seconds(r.shortestHold).c_str() : "-", r.losing, turn, r.ordersTried,
                r.wonBeforePull ? "yes" : "no", r.score, r.sessions, rate, solver::NaiveVerdict(r).c_str(),
                r.solutionText.c_str(), notes.empty() ? "" : "  ! ", notes.c_str());
    if (verbose)
      for (auto& line : r.trace) std::printf("    %s\n", line.c_str());
    // A redirected stdout is buffered in blocks; the flush shows each row as soon as its level is
    // done.
    std::fflush(stdout);

    json windows = json::array();
    // w.winch is an index into r.winches, written out as a path so that the JSON can be read
    // without the solver's numbering.
    for (const solver::HoldWindow& w : r.windows)
      windows.push_back({{"winch", r.winches[w.winch].path}, {"seconds", w.seconds}, {"shortest", w.shortest}, {"longest", w.longest}});
    json naive = json::array();
    for (const solver::NaiveTry& t : r.naive)
      naive.push_back({{"variant", solver::NaiveName(t.variant)}, {"won", t.won}});
    // An unsolved level gets a null shortestHold, which cannot be mistaken for a win after 0 s.
    // "errors" holds the solver's own errors, while "ok" also covers the verdicts, so "ok" can be
    // false beside an empty list.
    json level{{"level", i},
               {"scene", name},
               {"name", r.name},
               {"idea", r.idea},
               {"trap", trap},
               {"winches", r.winches.size()},
               {"limbs", r.limbs.size()},
               {"reachablePairs", reachable},
               {"usefulPairs", useful},
               {"assignments", r.assignments},
               {"assignmentsTried", r.assignmentsTried},
               {"exhaustive", r.exhaustive},
               {"searched", r.searched},
               {"solved", r.solved},
               {"winningAssignments", r.winning},
               {"winningInTurn", r.winningInTurn},
               {"shortestHold", r.solved ? json(r.shortestHold) : json()},
               {"losingAssignments", r.losing},
               {"losingInTurn", r.losingInTurn},
               {"ordersInTurn", r.ordersTried},
               {"wonBeforePull", r.wonBeforePull},
               {"score", r.score},
               {"plausibleAssignments", r.plausibleAssignments},
               {"plausibleWinning", r.plausibleWinning},
               {"orderConstraints", r.orderConstraints},
               {"holdWindows", windows},
               {"solution", r.solutionText},
               {"solutionInTurn", r.bestInTurn},
               {"sessions", r.sessions},
               {"gameSeconds", r.gameSeconds},
               {"wallSeconds", r.wallSeconds},
               {"naive", naive},
               {"ok", ok},
               {"errors", r.errors}};
    out["levels"].push_back(level);

    reports.push_back(r);
    if (writeSolutions && r.solved) {
      // The whole file is read back and just "steps" is replaced, so other keys such as "lose" and
      // "mustLose" survive the rewrite.
      json solutionFile = ReadJson(solutionPath);
      if (!solutionFile.is_object()) solutionFile = json::object();
      // ScriptToJson returns text; parsing it stores the steps as an array and not as one quoted
      // string.
      solutionFile["steps"] = json::parse(solver::ScriptToJson(r.solution));
      std::ofstream f(solutionPath);
      f << solutionFile.dump(1) << "\n";
      if (!f) {
        std::fprintf(stderr, "level_solver: could not write %s\n", solutionPath.c_str());
        // Counted like a failed level, so the run goes on to the next level but ends with a
        // nonzero code.
        ++failures;
      }
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%lld candidate sessions in %.1f s on %d jobs: %.1f sessions/s; %.0f s of game time: %.0fx real time\n",
              sessions, wall, base.jobs, wall > 0 ? sessions / wall : 0.0, game, wall > 0 ? game / wall : 0.0);
  out["jobs"] = base.jobs;
  out["seed"] = base.seed;
  out["sessions"] = sessions;
  out["wallSeconds"] = wall;
  out["gameSeconds"] = game;
  if (!jsonOut.empty()) {
    std::ofstream f(jsonOut);
    f << out.dump(1) << "\n";
    if (!f) {
      std::fprintf(stderr, "level_solver: could not write %s\n", jsonOut.c_str());
      return 2;
    }
  }
  if (!markdownOut.empty()) {
    std::ofstream f(markdownOut);
    // The page states the search budget from base; the per-level copies differ from it in build
    // list, level and data folder alone.
    f << solver::LevelsPage(reports, base);
    if (!f) {
      std::fprintf(stderr, "level_solver: could not write %s\n", markdownOut.c_str());
      return 2;
    }
  }
  // Without failures the chosen format has no conversion, and printf ignores the extra argument.
  std::printf(failures ? "%d level(s) fail the solver's verdicts\n" : "every level solved, every trap found\n", failures);
  if (ownWork) {
    std::error_code ec;
    // The error_code form does not throw on a filesystem error, so a failed cleanup leaves the
    // exit code as it is.
    fs::remove_all(work, ec);
  }
  return failures ? 1 : 0;
}
