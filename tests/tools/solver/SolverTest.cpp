#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "tools/LevelSession.h"
#include "tools/solver/Solver.h"

namespace {

namespace fs = std::filesystem;

struct EnumerationCase {
  const char* name;
  // Indexed by winch, then limb: whether that winch's head may go on that limb.
  std::vector<std::vector<bool>> allowed;
  int limbs;
  size_t count;  // with the empty assignment
};

TEST(SolverEnumeration, EveryAssignmentOnceNoLimbTwiceFewestHeadsFirst) {
  // Counts are summed by the number of heads used. Two winches over two limbs give 1 empty, 4
  // single and 2 double assignments, 7 in all; four over four give 1 + 16 + 72 + 96 + 24 = 209.
  // With one pair out of reach, 3 singles and 1 double remain, so 5.
  const EnumerationCase cases[] = {
      {"one winch, two limbs", {{true, true}}, 2, 3},
      {"two winches, two limbs", {{true, true}, {true, true}}, 2, 7},
      {"a pair out of reach", {{true, false}, {true, true}}, 2, 5},
      {"nothing in reach", {{false, false}}, 2, 1},
      {"four winches, four limbs", std::vector<std::vector<bool>>(4, std::vector<bool>(4, true)), 4, 209},
  };
  for (const auto& c : cases) {
    auto all = solver::EnumerateAssignments(c.allowed, c.limbs);
    EXPECT_EQ(all.size(), c.count) << c.name;
    // The set drops repeats, so equal sizes mean no assignment was listed twice.
    std::set<std::vector<int>> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), all.size()) << c.name;
    // The head count may stay level or rise from one assignment to the next, never fall; this
    // keeps the simplest candidates at the front of the list.
    int lastHeads = 0;
    for (const auto& a : all) {
      std::set<int> limbs;
      int heads = 0;
      for (size_t w = 0; w < a.size(); ++w) {
        if (a[w] < 0) continue;
        ++heads;
        EXPECT_TRUE(c.allowed[w][a[w]]) << c.name;
        // insert reports false when the limb is already in the set, which is how a second head on
        // it shows up.
        EXPECT_TRUE(limbs.insert(a[w]).second) << c.name << ": a limb takes two heads";
      }
      EXPECT_GE(heads, lastHeads) << c.name;
      lastHeads = heads;
    }
  }
}

struct OrdersCase {
  const char* name;
  std::vector<std::vector<bool>> interacts;  // [i][j]: holding rope i moves rope j's limb
  std::vector<std::vector<int>> orders;
};

TEST(SolverOrders, OneOrderPerWayTheInteractingRopesCanGo) {
  // Two orders count as the same when every interacting pair keeps its relative order, and the
  // lexicographically first one stands for the group. In the chain only 0-1 and 1-2 matter, so 2 x
  // 2 = 4 of the 6 permutations remain: {1, 2, 0} falls together with {1, 0, 2}, and {2, 0, 1}
  // with {0, 2, 1}. One direction of influence is enough to make a pair interact. Without any
  // interaction the result is empty, not a single default order.
  const OrdersCase cases[] = {
      {"no rope moves another", {{false, false}, {false, false}}, {}},
      {"one rope alone", {{false}}, {}},
      {"two ropes, one moves the other", {{false, true}, {false, false}}, {{0, 1}, {1, 0}}},
      // Rope 2 moves nothing and is moved by nothing: where it goes makes no order of its own.
      {"a third rope apart", {{false, true, false}, {false, false, false}, {false, false, false}},
       {{0, 1, 2}, {1, 0, 2}}},
      {"a chain of three", {{false, true, false}, {false, false, true}, {false, false, false}},
       {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0}}},
      {"three moving each other",
       {{false, true, true}, {true, false, true}, {true, true, false}},
       {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(solver::DistinctOrders(c.interacts), c.orders) << c.name;
}

TEST(SolverScript, InTurnEachHeadGoesOnJustBeforeItsWinchIsHeld) {
  const std::vector<solver::Winch> winches{{"Winches/A Winch", "Winches/A Winch/Head"},
                                           {"Winches/B Winch", "Winches/B Winch/Head"}};
  const std::vector<solver::Limb> limbs{{"Hero/Left", "Hero", "LeftArm"}, {"Hero/Right", "Hero", "RightArm"}};
  // Indexed by winch, holding limb indices: A's head goes on the right limb and B's on the left.
  // Crossing them exposes a mix-up of the two indices.
  const std::vector<int> assignment{1, 0};
  // Holds B before A, the reverse of the winch order, so the two script modes differ visibly.
  const std::vector<solver::Hold> plan{{1, 2.5f}, {0, 1.0f}};
  using K = session::SolutionStep::Kind;
  struct Case {
    bool inTurn;
    std::vector<std::pair<K, std::string>> steps;  // after the start tap and its wait
  };
  // Not in turn, the heads go on in winch order and the holds then follow the plan. In turn, the
  // plan's order governs both, each drag directly preceding its own hold.
  const Case cases[] = {
      {false,
       {{K::Drag, "Winches/A Winch/Head"}, {K::Wait, ""}, {K::Drag, "Winches/B Winch/Head"}, {K::Wait, ""},
        {K::Hold, "Winches/B Winch"}, {K::Wait, ""}, {K::Hold, "Winches/A Winch"}, {K::Wait, ""}}},
      {true,
       {{K::Drag, "Winches/B Winch/Head"}, {K::Wait, ""}, {K::Hold, "Winches/B Winch"}, {K::Wait, ""},
        {K::Drag, "Winches/A Winch/Head"}, {K::Wait, ""}, {K::Hold, "Winches/A Winch"}, {K::Wait, ""}}},
  };
  for (const auto& c : cases) {
    const auto steps = solver::ScriptFor(winches, limbs, assignment, plan, 0.0f, c.inTurn);
    // Must stop the test on a mismatch, because the loop below indexes steps by the expected
    // length.
    ASSERT_EQ(steps.size(), c.steps.size() + 2) << "in turn " << c.inTurn;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(steps[i + 2].kind, c.steps[i].first) << "in turn " << c.inTurn << ", step " << i;
      EXPECT_EQ(steps[i + 2].object, c.steps[i].second) << "in turn " << c.inTurn << ", step " << i;
    }
    if (c.inTurn) {
      EXPECT_EQ(steps[2].onto, "Hero/Left");  // B's head first, onto its own limb
    }
  }
}

// The build index of a level by its scene's file name, so the test follows the build list.
int IndexOf(const std::string& stem) {
  // Gives -1 both when the build list cannot be read and when no scene has that name.
  engine::SceneManager list;
  std::string error;
  if (!list.LoadBuildList(std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json", error)) return -1;
  const auto scenes = list.BuildList();
  for (size_t i = 0; i < scenes.size(); ++i)
    if (fs::path(scenes[i]).stem() == stem) return static_cast<int>(i);
  return -1;
}

solver::LevelReport Solve(const std::string& stem, bool naiveOnly = false) {
  engine::Log::SetStderrEnabled(false);
  solver::SolverOptions o;
  o.buildList = std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json";
  o.level = IndexOf(stem);
  std::string error;
  const std::string work = tools::FreshWorkFolder("solver-test", error);
  o.dataDir = work + "/" + stem;
  o.jobs = std::min(2, tools::DefaultJobs());
  o.naiveOnly = naiveOnly;
  auto r = solver::SolveLevel(o);
  if (!work.empty()) fs::remove_all(work);
  return r;
}

std::string Assigned(const solver::LevelReport& r, const std::vector<int>& a) {
  std::string s;
  // Winches without a head are skipped, and each entry ends in "; ", so exact comparisons must
  // include that trailing separator.
  for (size_t w = 0; w < a.size(); ++w)
    if (a[w] >= 0) s += r.winches[w].path + " -> " + r.limbs[a[w]].character + " " + r.limbs[a[w]].part + "; ";
  return s;
}

TEST(SolverLevels, TheFirstLevelIsWonWithOneHeadAndItsHoldWindowIsBisected) {
  const auto r = Solve("level01");
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  EXPECT_EQ(r.winches.size(), 2u);
  EXPECT_EQ(r.limbs.size(), 4u);
  EXPECT_TRUE(r.exhaustive);
  // 2 winches over 4 limbs: 8 one-head and 12 two-head assignments, all reachable.
  EXPECT_EQ(r.assignments, 20);
  ASSERT_TRUE(r.solved);
  EXPECT_GE(r.winning, 1);
  EXPECT_EQ(std::count_if(r.bestAssignment.begin(), r.bestAssignment.end(), [](int l) { return l >= 0; }), 1);
  EXPECT_FALSE(r.wonBeforePull);
  EXPECT_GT(r.shortestHold, 0.0f);
  EXPECT_GT(r.score, 0.0f);
  // A player would try fewer assignments than there are, and wins among them.
  EXPECT_GT(r.plausibleAssignments, 0);
  EXPECT_LT(r.plausibleAssignments, r.assignments);
  EXPECT_GE(r.plausibleWinning, 1);
  // The hold of the shortest win lies in its window, bisected to a few frames.
  ASSERT_EQ(r.windows.size(), r.bestPlan.size());
  for (const auto& w : r.windows) {
    EXPECT_LE(w.shortest, w.seconds);
    EXPECT_GE(w.longest, w.seconds);
    EXPECT_GT(w.shortest, 0.0f);
    EXPECT_LE(w.longest, 3.0f);
  }
  // The written script drags exactly that head, then holds its winch.
  int drags = 0, holds = 0;
  for (const auto& s : r.solution) {
    drags += s.kind == session::SolutionStep::Kind::Drag;
    holds += s.kind == session::SolutionStep::Kind::Hold;
  }
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(holds, static_cast<int>(r.bestPlan.size()));
}

struct ScoreCase {
  const char* name;
  long long plausible;
  int winning;
  float shortest, longest;  // the one hold's window
  int order;
};

// The score rises with what the player must find: fewer wins among the plausible assignments, a
// narrower hold window, an order that matters.
TEST(SolverScore, FewerWinsANarrowerWindowAndAnOrderMakeALevelHarder) {
  auto score = [](const ScoreCase& c) {
    solver::LevelReport r;
    r.solved = true;
    r.winning = std::max(1, c.winning);
    r.plausibleAssignments = c.plausible;
    r.plausibleWinning = c.winning;
    r.bestAssignment = {0, -1};
    r.windows = {{0, 1.0f, c.shortest, c.longest}};
    r.orderConstraints = c.order;
    return solver::DifficultyScore(r);
  };
  const ScoreCase easy{"easy", 3, 1, 0.5f, 3.0f, 0};
  const ScoreCase harder[] = {
      {"more plausible assignments", 30, 1, 0.5f, 3.0f, 0},
      {"a narrower window", 3, 1, 0.9f, 1.1f, 0},
      {"an order that matters", 3, 1, 0.5f, 3.0f, 1},
  };
  for (const auto& c : harder) EXPECT_GT(score(c), score(easy)) << c.name;
  // One head, a quarter of the plausible assignments winning, the widest window: 1 + log2(4 / 1).
  EXPECT_FLOAT_EQ(score({"exact", 3, 0, 0.0f, 3.0f, 0}), 3.0f);
  solver::LevelReport unsolved;
  EXPECT_EQ(solver::DifficultyScore(unsolved), -1.0f);
}

// The naive strategy on the first level: every variant played, each head on its own limb, the
// nearest one on screen.
TEST(SolverLevels, TheNaiveStrategyPutsEveryHeadOnItsOwnLimb) {
  const auto r = Solve("level01", true);
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  ASSERT_EQ(r.naive.size(), solver::NaiveVariants().size());
  for (const auto& t : r.naive) {
    std::set<int> limbs;
    for (int l : t.assignment) {
      EXPECT_GE(l, 0) << solver::NaiveName(t.variant);
      limbs.insert(l);
    }
    EXPECT_EQ(limbs.size(), r.winches.size()) << solver::NaiveName(t.variant);
    // Two heads: no two variants play the same script.
    EXPECT_TRUE(t.played) << solver::NaiveName(t.variant);
  }
  EXPECT_NE(solver::NaiveVerdict(r), "-");
}

TEST(SolverLevels, TheFirstTrapsDecoyTearsTheArm) {
  const auto r = Solve("level04");
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  ASSERT_TRUE(r.solved);
  EXPECT_GE(r.losing, 1);
  // The short winch by the left hand is the decoy: every tearing assignment cuffs it.
  ASSERT_FALSE(r.tearAssignment.empty());
  // Searching up to the arrow matches the decoy's head on whichever limb it was put.
  EXPECT_NE(Assigned(r, r.tearAssignment).find("Winches/Near Winch -> "), std::string::npos)
      << Assigned(r, r.tearAssignment);
  EXPECT_EQ(Assigned(r, r.bestAssignment).find("Near"), std::string::npos) << Assigned(r, r.bestAssignment);
}

struct VerdictCase {
  const char* name;
  bool solved, trap;
  int losing;
  bool wonBeforePull;
  std::vector<std::string> failures;
  int level = 1;
  bool naiveWins = false;
  int naiveLosesFrom = solver::kNaiveLosesFrom;
};

// What fails a level in the solver's report, as the level check and the solver's own table both judge it.
TEST(SolverVerdicts, NoWinAnUnsprungTrapOrAWinBeforeAnyPullFailALevel) {
  const VerdictCase cases[] = {
      {"solved, no trap", true, false, 0, false, {}},
      {"solved trap with a tear", true, true, 3, false, {}},
      {"tears on a level that is not a trap", true, false, 2, false, {}},
      {"no win", false, false, 0, false, {"no win found"}},
      {"a trap that never tears", true, true, 0, false, {"a trap level without a tearing assignment"}},
      {"won at the first tap", true, false, 0, true, {"won before any rope was pulled"}},
      {"everything wrong", false, true, 0, true,
       {"no win found", "a trap level without a tearing assignment", "won before any rope was pulled"}},
      {"naive win on an early level", true, false, 0, false, {}, 12, true},
      {"naive win from the threshold on", true, false, 0, false, {"the naive strategy wins (0.2 s taps, reverse)"}, 13, true},
      {"naive loses late", true, false, 0, false, {}, 40, false},
      {"threshold moved by the designer", true, false, 0, false, {"the naive strategy wins (0.2 s taps, reverse)"}, 3, true, 2},
      {"threshold off", true, false, 0, false, {}, 40, true, 0},
  };
  for (const auto& c : cases) {
    solver::LevelReport r;
    r.solved = c.solved;
    r.losing = c.losing;
    r.wonBeforePull = c.wonBeforePull;
    r.level = c.level;
    for (const auto& v : solver::NaiveVariants()) r.naive.push_back({v, {}, c.naiveWins && v.seconds < 0.5f && v.reverse, true});
    EXPECT_EQ(solver::VerdictFailures(r, c.trap, c.naiveLosesFrom), c.failures) << c.name;
  }
  solver::LevelReport broken;
  broken.solved = true;
  broken.errors = {"the scene has no winch"};
  EXPECT_EQ(solver::VerdictFailures(broken, false), std::vector<std::string>{"the scene has no winch"});

  const std::string scenes = std::string(ROPEPOSE_SOURCE_DIR) + "/assets/scenes/";
  EXPECT_FALSE(solver::IsTrapLevel(scenes + "level01.json"));
  EXPECT_TRUE(solver::IsTrapLevel(scenes + "level04.json"));
  EXPECT_FALSE(solver::IsTrapLevel(scenes + "no-such-level.json"));
}

struct TurnTrapCase {
  const char* level;
  const char* heldFirst;  // the winch whose rope, held before another head goes on, tears a limb
};

// Traps sprung only one rope at a time: every head on first, no winch held alone tears.
TEST(SolverLevels, TrapsSprungOneRopeAtATimeAreFound) {
  const TurnTrapCase cases[] = {
      {"level18", "Winches/Near Winch"},
      {"level21", "Winches/Near Winch"},
  };
  for (const auto& c : cases) {
    const auto r = Solve(c.level);
    ASSERT_TRUE(r.errors.empty()) << c.level << ": " << r.errors.front();
    EXPECT_TRUE(r.solved) << c.level;
    EXPECT_GE(r.losingInTurn, 1) << c.level;
    // Equal counts mean every tear came from the one-at-a-time search and none from putting all
    // heads on first.
    EXPECT_EQ(r.losing, r.losingInTurn) << c.level << ": a tear with every head on first";
    // Springing the trap takes at least two ropes in sequence; the check also keeps front() below
    // from reading an empty list.
    ASSERT_GE(r.tearOrder.size(), 2u) << c.level;
    EXPECT_EQ(r.winches[r.tearOrder.front()].path, c.heldFirst) << c.level << ": " << Assigned(r, r.tearAssignment);
  }
}

// A copy of one level with its own solution file, in a fresh folder: the build list, the boot
// scene, the level, its pose and the templates and tunings the scenes are built from.
struct LevelCopy {
  fs::path root;
  LevelCopy(const std::string& stem, const nlohmann::json& solution) {
    std::string dir = (fs::temp_directory_path() / "ropepose-solver-test-XXXXXX").string();
    root = mkdtemp(dir.data()) ? fs::path(dir) : fs::path();
    const fs::path assets = fs::path(ROPEPOSE_SOURCE_DIR) / "assets";
    fs::create_directories(root / "scenes");
    fs::create_directories(root / "poses");
    for (const char* folder : {"templates", "tuning"}) fs::copy(assets / folder, root / folder, fs::copy_options::recursive);
    fs::copy(assets / "scenes" / "boot.json", root / "scenes");
    fs::copy(assets / "scenes" / (stem + ".json"), root / "scenes");
    for (const char* ext : {".json", ".png"})
      if (fs::exists(assets / "poses" / (stem + ext))) fs::copy(assets / "poses" / (stem + ext), root / "poses");
    std::ofstream(root / "scenes" / (stem + ".solution.json")) << solution.dump(1);
    std::ofstream(root / "build.json") << nlohmann::json{{"scenes", {"scenes/boot.json", "scenes/" + stem + ".json"}}}.dump();
  }
  ~LevelCopy() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

nlohmann::json SolutionWithIdeas(const std::string& stem, const nlohmann::json& mustLose) {
  std::ifstream in(std::string(ROPEPOSE_SOURCE_DIR) + "/assets/scenes/" + stem + ".solution.json");
  nlohmann::json j = nlohmann::json::parse(in);
  j["mustLose"] = mustLose;
  return j;
}

// Declared losing ideas on the first trap level, read from its own solution file: the solution's
// own head declared losing is beaten and named; the order that cannot be played to a win (the
// winning rope first ends the level) and the level's own declared trap stay unbeaten.
TEST(SolverMustLose, EveryDeclaredIdeaIsSearchedAndABeatenOneFailsTheLevelByName) {
  const nlohmann::json shipped = SolutionWithIdeas("level04", nlohmann::json::array());
  std::string winch, limb;
  for (const auto& step : shipped["steps"])
    if (step.contains("drag")) {
      winch = step["drag"].get<std::string>();
      winch = winch.substr(0, winch.rfind("/Head"));
      limb = step["onto"].get<std::string>();
    }
  std::ifstream in(std::string(ROPEPOSE_SOURCE_DIR) + "/assets/scenes/level04.solution.json");
  const nlohmann::json declared = nlohmann::json::parse(in).value("mustLose", nlohmann::json::array());
  ASSERT_FALSE(winch.empty());
  ASSERT_EQ(declared.size(), 1u) << "the level declares its trap";
  const std::string trapWinch = declared[0]["heads"][0][0].get<std::string>();
  ASSERT_NE(trapWinch, winch);
  const nlohmann::json ideas = nlohmann::json::array({
      {{"why", "the solution itself"}, {"heads", nlohmann::json::array({nlohmann::json::array({winch, limb})})}},
      {{"why", "the winning winch first"}, {"order", nlohmann::json::array({winch, trapWinch})}},
      declared[0],
  });
  LevelCopy copy("level04", SolutionWithIdeas("level04", ideas));
  ASSERT_FALSE(copy.root.empty());
  engine::Log::SetStderrEnabled(false);
  solver::SolverOptions o;
  o.buildList = (copy.root / "build.json").string();
  o.level = 1;
  o.dataDir = (copy.root / "data").string();
  o.jobs = std::min(2, tools::DefaultJobs());
  o.naive = false;
  const auto r = solver::SolveLevel(o);
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  ASSERT_EQ(r.mustLose.size(), 3u);
  EXPECT_TRUE(r.mustLose[0].beaten);
  EXPECT_GE(r.mustLose[0].assignments, 1);
  EXPECT_FALSE(r.mustLose[1].beaten) << r.mustLose[1].how;
  EXPECT_FALSE(r.mustLose[2].beaten) << r.mustLose[2].how;
  EXPECT_GE(r.mustLose[2].assignments, 1) << "the trap's assignments were searched";
  const auto failures = solver::VerdictFailures(r, true, 0);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].rfind("a must-lose idea wins: the solution itself (", 0), 0u) << failures[0];
}

struct IdeaFileCase {
  const char* name;
  const char* mustLose;  // the list as written in the file
  const char* error;     // the end of the error, or "" when the list reads
  size_t ideas = 0;
};

// The "mustLose" list read from a solution file: each malformed entry named by its pointer.
TEST(SolverMustLose, TheListIsReadOrRefusedWithItsPlace) {
  const IdeaFileCase cases[] = {
      {"both kinds", R"([{"why": "a", "heads": [["W", "L"]]}, {"why": "b", "order": ["W", "V"], "heads": [["V", "M"]]}])", "", 2},
      {"none", "[]", "", 0},
      {"not a list", R"({"why": "a"})", "/mustLose: expected a list of ideas"},
      {"no why", R"([{"heads": [["W", "L"]]}])", "/mustLose/0/why: each idea needs a \"why\", one line in plain words"},
      {"neither heads nor order", R"([{"why": "a"}])", "/mustLose/0: an idea needs \"heads\" or \"order\""},
      {"a pair of one", R"([{"why": "a", "heads": [["W"]]}])", "/mustLose/0/heads/0: expected [winch path, limb AttachPoint path]"},
      {"a limb twice", R"([{"why": "a", "heads": [["W", "L"], ["V", "L"]]}])", "/mustLose/0/heads/1: a winch or limb given twice"},
      {"an order of one", R"([{"why": "a", "order": ["W"]}])", "/mustLose/0/order: expected a list of two winch paths or more"},
      {"a winch twice", R"([{"why": "a", "order": ["W", "W"]}])", "/mustLose/0/order/1: a winch given twice"},
      {"unknown key", R"([{"why": "a", "order": ["W", "V"], "hold": 2}])", "/mustLose/0/hold: unknown key (expected why, heads or order)"},
  };
  std::string dir = (fs::temp_directory_path() / "ropepose-solver-ideas-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string scene = dir + "/level01.json";
  for (const auto& c : cases) {
    std::ofstream(dir + "/level01.solution.json") << R"({"steps": [], "mustLose": )" << c.mustLose << "}";
    std::vector<solver::MustLose> ideas;
    std::string error;
    const bool ok = solver::ReadMustLose(scene, ideas, error);
    EXPECT_EQ(ok, std::string(c.error).empty()) << c.name << ": " << error;
    if (ok) {
      EXPECT_EQ(ideas.size(), c.ideas) << c.name;
    } else {
      EXPECT_TRUE(error.size() >= std::string(c.error).size() &&
                  error.compare(error.size() - std::string(c.error).size(), std::string::npos, c.error) == 0)
          << c.name << ": " << error;
      EXPECT_TRUE(ideas.empty()) << c.name;
    }
  }
  std::vector<solver::MustLose> none;
  std::string error;
  EXPECT_TRUE(solver::ReadMustLose(dir + "/no-such-level.json", none, error)) << error;
  fs::remove_all(dir);
}

// A forked child asked to end with its parent is gone once the parent is: a stopped tool leaves
// nothing running. (This test process takes the orphans in, to see the child end.)
TEST(SolverChildren, AChildEndsWithItsParent) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t parent = fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    const pid_t me = getpid();
    const pid_t child = fork();
    if (child == 0) {
      tools::EndWithParent(me);
      pause();
      _exit(0);
    }
    if (write(fds[1], &child, sizeof child) != sizeof child) _exit(2);
    // Long enough for the child to have asked.
    usleep(200 * 1000);
    _exit(0);
  }
  close(fds[1]);
  pid_t child = -1;
  ASSERT_EQ(read(fds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(parent, &status, 0), parent);
  // The child is ours now; it must end on its own, killed, within a few seconds.
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) usleep(10 * 1000);
  }
  if (!ended) kill(child, SIGKILL), waitpid(child, &status, 0);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  prctl(PR_SET_CHILD_SUBREAPER, 0);

  // Two runs of a tool never share a work folder.
  std::string error;
  const std::string a = tools::FreshWorkFolder("solver-test", error), b = tools::FreshWorkFolder("solver-test", error);
  ASSERT_FALSE(a.empty()) << error;
  EXPECT_NE(a, b);
  EXPECT_TRUE(fs::is_directory(a) && fs::is_directory(b));
  fs::remove_all(a);
  fs::remove_all(b);
}

}  // namespace
