#include "tests/game/flow/FlowFixture.h"

#include <algorithm>
#include <climits>
#include <set>

#include "engine/core/Log.h"

using namespace flowtest;

namespace {

class ProgressionTest : public FlowFixture {};

enum class Action { Boot, Next, NextNotRandom, Replay };
constexpr int kRandom = -1;  // any level in 1..N-1

// One row of the table: the stored state and the scene to act in, then the load, the stored values
// and the reports expected. An empty optional means the key is absent, before or after.
struct Case {
  const char* name;
  int n;
  std::optional<int> current, total;  // stored before; nullopt: absent
  int active;                         // the scene the action is taken in
  Action action;
  int loads;                          // build index loaded, or kRandom
  std::optional<int> currentAfter, totalAfter;
  Lines analytics;                    // reports of the action and of the loaded level's start
};

const Case kCases[] = {
    {"fresh game boots into level 1", 5, {}, {}, 0, Action::Boot, 1, {}, {}, {"start 0001"}},
    {"fresh game: next on level 1", 5, {}, {}, 1, Action::Next, 2, 2, 2, {"complete 0001", "start 0002"}},
    {"next on level 2", 5, 2, 2, 2, Action::Next, 3, 3, 3, {"complete 0002", "start 0003"}},
    {"last level into the random phase", 5, 4, 4, 4, Action::Next, kRandom, 5, 5, {"complete 0004", "start 0005"}},
    {"next in the random phase stays random", 5, 5, 7, 2, Action::Next, kRandom, 5, 8, {"complete 0007", "start 0008"}},
    {"replay in the random phase loads the last level", 5, 5, 7, 2, Action::Replay, 4, 4, 7, {"fail 0007", "start 0007"}},
    {"replay reloads the level reached", 5, 3, 3, 3, Action::Replay, 3, 3, 3, {"fail 0003", "start 0003"}},
    {"replay on a fresh game", 5, {}, {}, 1, Action::Replay, 1, {}, {}, {"fail 0001", "start 0001"}},
    {"boot resumes in the random phase at the last level", 5, 5, 9, 0, Action::Boot, 4, 4, 9, {"start 0009"}},
    {"boot with a stored 0", 5, 0, {}, 0, Action::Boot, 1, 1, {}, {"start 0001"}},
    {"boot with a negative stored level", 5, -3, {}, 0, Action::Boot, 1, 1, {}, {"start 0001"}},
    {"boot with a stored level far past the end", 5, 99, {}, 0, Action::Boot, 4, 4, {}, {"start 0001"}},
    {"next with a stored 0 moves past the level played", 5, 0, 3, 2, Action::Next, 3, 3, 4, {"complete 0002", "start 0004"}},
    {"next after an earlier level returns to the level reached, counting nothing", 5, 4, 2, 1, Action::Next, 4, 4, 2,
     {"complete 0001", "start 0002"}},
    {"next after a level past the one reached goes on from it", 8, 2, 2, 5, Action::Next, 6, 6, 6,
     {"complete 0005", "start 0006"}},
    {"replay of an earlier level reloads it", 8, 6, 6, 3, Action::Replay, 3, 6, 6, {"fail 0003", "start 0003"}},
    {"replay of a level past the one reached reloads it", 8, {}, {}, 5, Action::Replay, 5, {}, {}, {"fail 0005", "start 0005"}},
    {"replay with a stored level far past the end", 5, 99, 2, 1, Action::Replay, 4, 4, 2, {"fail 0002", "start 0002"}},
    {"replay with a stored 0 reloads the level played", 5, 0, 2, 2, Action::Replay, 2, 0, 2, {"fail 0002", "start 0002"}},
    {"replay with a negative stored level", 5, -3, 2, 2, Action::Replay, 2, -3, 2, {"fail 0002", "start 0002"}},
    {"the level counter stops at the largest int", 5, 2, INT_MAX, 2, Action::Next, 3, 3, INT_MAX,
     {"complete 2147483647", "start 2147483647"}},
    {"random phase without the random pick loads the last level", 5, 5, 6, 3, Action::NextNotRandom, 4, 5, 7,
     {"complete 0006", "start 0007"}},
    {"N = 2: next on the only level loads it again", 2, {}, {}, 1, Action::Next, 1, 2, 2, {"complete 0001", "start 0002"}},
    {"N = 2: and again in the random phase", 2, 2, 2, 1, Action::Next, 1, 2, 3, {"complete 0002", "start 0003"}},
    {"N = 2: boot with the random phase stored", 2, 2, 3, 0, Action::Boot, 1, 1, 3, {"start 0003"}},
    // The level number counts from 1: a stored count below it is taken as 1 (and stored).
    {"boot with a negative stored count", 5, 2, -5, 0, Action::Boot, 2, 2, 1, {"start 0001"}},
    {"next with a stored count of 0", 5, 2, 0, 2, Action::Next, 3, 3, 2, {"complete 0001", "start 0002"}},
};

TEST_F(ProgressionTest, StoredStatesTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MakeGame(c.n);
    // An absent value deletes the key, so nothing is left over from the row before.
    Store("CurrentScene", c.current);
    Store("TotalFinishedScenes", c.total);
    Open(c.active);
    // Counted after Open, so the start report of the scene the action is taken in is left out as
    // well.
    size_t before = Analytics().size();

    auto& progression = Progression();
    switch (c.action) {
      // Called directly after the boot scene's first frame. The load then happens at the end of
      // the second, before the boot's own task would ask for a level in the third.
      case Action::Boot: progression.LoadNextSceneFromFirstScene(); break;
      case Action::Next: progression.LoadNextScene(true); break;
      case Action::NextNotRandom: progression.LoadNextScene(false); break;
      case Action::Replay: progression.ReloadScene(); break;
    }
    // The load waits for the end of the frame.
    EXPECT_EQ(Active(), c.active);
    EXPECT_TRUE(engine.Scenes().HasPendingLoad());
    Step();  // the load happens at the end of this frame
    Step();  // the level's start-up reports its start
    // A random pick has no single right answer, so only its range is checked: levels 1 to N-1,
    // never the boot scene.
    if (c.loads == kRandom) {
      EXPECT_GE(Active(), 1);
      EXPECT_LE(Active(), c.n - 1);
    } else {
      EXPECT_EQ(Active(), c.loads);
    }
    EXPECT_EQ(Stored("CurrentScene"), c.currentAfter);
    EXPECT_EQ(Stored("TotalFinishedScenes"), c.totalAfter);
    Lines reports = Analytics();
    reports.erase(reports.begin(), reports.begin() + static_cast<long>(before));
    EXPECT_EQ(reports, c.analytics);
  }
}

// A stored value out of its range is named in the log when it is clamped.
TEST_F(ProgressionTest, OutOfRangeStoredValuesAreLogged) {
  MakeGame(5);
  Store("CurrentScene", -3);
  Store("TotalFinishedScenes", -5);
  Open(0);
  engine::LogCapture log;
  Progression().LoadNextSceneFromFirstScene();
  EXPECT_EQ(Progression().TotalFinishedScenes(), 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "TotalFinishedScenes -5 is below 1"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "CurrentScene -3 is below the first level"));
}

TEST_F(ProgressionTest, RandomPhasePicksEveryLevelIncludingTheOneJustPlayed) {
  MakeGame(5);
  // With N = 5 a stored 5 is already the random phase, so every pass below makes a random pick.
  Store("CurrentScene", 5);
  Open(1);
  std::set<int> seen;
  int repeats = 0;
  // With even, independent picks from four levels, the chance that 60 passes miss one of them is
  // about 4 * 0.75^60, roughly one in eight million.
  for (int i = 0; i < 60; ++i) {
    int played = Active();
    Progression().LoadNextScene(true);
    // One frame is enough for the load, so the next pass acts on a level that has not yet run a
    // frame of its own.
    Step();
    ASSERT_GE(Active(), 1);
    ASSERT_LE(Active(), 4);
    seen.insert(Active());
    if (Active() == played) ++repeats;
    EXPECT_EQ(Stored("CurrentScene"), 5);
  }
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4}));
  EXPECT_GT(repeats, 0);
  // The absent total counts as 1, and 60 calls raise it to 61.
  EXPECT_EQ(Stored("TotalFinishedScenes"), 61);
}

TEST_F(ProgressionTest, BootSceneNeverReportsALevelStart) {
  MakeGame(3);
  Open(0);
  // This is the boot's second frame. The level would load at the end of the third, so the boot
  // scene is still active when the log is read.
  Step(1);
  EXPECT_EQ(Analytics(), (Lines{"init"}));
  // Neither key is stored, and both numbers read as 1.
  EXPECT_EQ(Progression().CurrentScene(), 1);
  EXPECT_EQ(Progression().TotalFinishedScenes(), 1);
}

// A played-through first level, then the next level's own start report.
TEST_F(ProgressionTest, PlayedThroughSequence) {
  MakeGame(4);
  Open(0);
  Step(3);  // the boot scene hands over to level 1, which reports its start
  ASSERT_EQ(Active(), 1);
  Progression().LoadNextScene(true);
  Step(2);
  ASSERT_EQ(Active(), 2);
  EXPECT_EQ(Analytics(), (Lines{"init", "start 0001", "complete 0001", "start 0002"}));
}

// A lost first level (the finish flow reports the failure with the level reached), then a replay.
TEST_F(ProgressionTest, LostThenReplayedSequence) {
  MakeGame(4);
  Open(0);
  Step(3);
  ASSERT_EQ(Active(), 1);
  auto* analytics = engine.Scenes().GetActiveScene()->FindFirst<game::services::AnalyticsHandler>();
  // Two direct calls and the replay's own report ask for three failures, but the log is expected
  // to hold two fail lines, so a repeated call does not add a line of its own.
  analytics->LevelFail(Progression().CurrentScene());
  analytics->LevelFail(Progression().CurrentScene());
  Progression().ReloadScene();
  Step(2);
  ASSERT_EQ(Active(), 1);
  EXPECT_EQ(Analytics(), (Lines{"init", "start 0001", "fail 0001", "fail 0001", "start 0001"}));
}

TEST_F(ProgressionTest, MissingAnalyticsLosesTheReportNotTheLoad) {
  std::vector<std::string> list = {"boot", "level1", "level2"};
  engine.Scenes().SetBuildList(list);
  // This loader replaces the fixture's and leaves out the analytics handler. The container stays,
  // since the progression still needs it.
  engine.Scenes().SetLoader([](engine::Scene& scene, const std::string&, std::string&) {
    auto* system = engine::SceneObject::Create("System", nullptr, &scene);
    system->AddComponent<game::framework::MonoDI>();
    system->AddComponent<game::flow::SceneProgression>();
    return true;
  });
  engine::LogCapture log;
  Open(1);
  Progression().LoadNextScene(true);
  Step();
  EXPECT_EQ(Active(), 2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no AnalyticsHandler"));
}

}  // namespace

// A level picked on the level select replays as a replay does: the same restart report and the
// same clamps of the level reached, but the picked level loads; a level not reached is refused.
TEST_F(ProgressionTest, PickedReplayTable) {
  struct PickCase {
    const char* name;
    int n;
    std::optional<int> current, total;
    int pick;
    int loads;                         // -1: refused, nothing loads
    std::optional<int> currentAfter;   // stored afterwards
    Lines reports;                     // analytics after the pick and the level's start-up
  };
  const PickCase cases[] = {
      {"after five levels, level 3", 8, 6, 6, 3, 3, 6, {"fail 0006", "start 0003"}},
      {"the level reached itself", 8, 6, 6, 6, 6, 6, {"fail 0006", "start 0006"}},
      {"random phase clamps like a replay", 5, 5, 9, 2, 2, 4, {"fail 0009", "start 0002"}},
      {"fresh game, level 1", 4, std::nullopt, std::nullopt, 1, 1, std::nullopt, {"fail 0001", "start 0001"}},
      {"not reached yet", 8, 3, 3, 4, -1, 3, {}},
      {"the boot scene", 8, 3, 3, 0, -1, 3, {}},
      {"past the build list", 5, 9, 9, 5, -1, 9, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeGame(c.n);
    Store("CurrentScene", c.current);
    Store("TotalFinishedScenes", c.total);
    const int from = std::clamp(c.current.value_or(1), 1, c.n - 1);  // the level reached, as at launch
    Open(from);
    size_t before = Analytics().size();
    bool accepted = Progression().ReplayLevel(c.pick);
    EXPECT_EQ(accepted, c.loads >= 0);
    EXPECT_EQ(engine.Scenes().HasPendingLoad(), c.loads >= 0);
    Step(2);
    EXPECT_EQ(Active(), c.loads >= 0 ? c.loads : from);
    EXPECT_EQ(Stored("CurrentScene"), c.currentAfter);
    EXPECT_EQ(Stored("TotalFinishedScenes"), c.total) << "a replay never counts a level";
    Lines after = Analytics();
    EXPECT_EQ(Lines(after.begin() + static_cast<long>(before), after.end()), c.reports);
  }
}

// A picked level is played as itself: its own number in every report, its win counted nowhere,
// a replay of it reloads it, and the next button goes on from the level reached.
TEST_F(ProgressionTest, APickedLevelIsPlayedAsItself) {
  MakeGame(8);
  Store("CurrentScene", 7);
  Store("TotalFinishedScenes", 7);
  Open(7);
  ASSERT_TRUE(Progression().ReplayLevel(3));
  Step(2);
  ASSERT_EQ(Active(), 3);
  EXPECT_EQ(Progression().LevelPlayed(), 3);
  EXPECT_EQ(Progression().ScenePlayed(), 3);
  Progression().ReloadScene();  // lost, tried again
  Step(2);
  ASSERT_EQ(Active(), 3);
  Progression().CountWin();  // won: the success screen opens
  EXPECT_EQ(Progression().LevelPlayed(), 3);
  EXPECT_EQ(Stored("CurrentScene"), 7);
  EXPECT_EQ(Stored("TotalFinishedScenes"), 7);
  Progression().LoadNextScene(true);
  Step(2);
  EXPECT_EQ(Active(), 7);
  EXPECT_EQ(Progression().LevelPlayed(), 7);
  EXPECT_EQ(Stored("CurrentScene"), 7);
  EXPECT_EQ(Stored("TotalFinishedScenes"), 7);
  EXPECT_EQ(Analytics(), (Lines{"init", "start 0007", "fail 0007", "start 0003", "fail 0003", "start 0003",
                                "complete 0003", "start 0007"}));
}

// A level opened directly, past the one reached (a start at a chosen level): it is that level,
// a replay reloads it, and once won the game goes on from it.
TEST_F(ProgressionTest, ALevelOpenedPastTheOneReachedIsPlayedAsItself) {
  MakeGame(8);
  Open(5);
  EXPECT_EQ(Progression().LevelPlayed(), 5);
  Progression().ReloadScene();
  Step(2);
  ASSERT_EQ(Active(), 5);
  Progression().CountWin();
  EXPECT_EQ(Progression().LevelPlayed(), 5);
  EXPECT_EQ(Stored("CurrentScene"), 6);
  EXPECT_EQ(Stored("TotalFinishedScenes"), 6);
  Progression().LoadNextScene(true);
  Step(2);
  EXPECT_EQ(Active(), 6);
  EXPECT_EQ(Progression().LevelPlayed(), 6);
  EXPECT_EQ(Analytics(), (Lines{"init", "start 0005", "fail 0005", "start 0005", "complete 0005", "start 0006"}));
}
