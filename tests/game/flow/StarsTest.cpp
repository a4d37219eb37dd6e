// Stars: how a win is rated, how the best is kept, how a progress stored before stars existed is
// brought up to date without losing anything, and how a level's solution file is read.

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "game/flow/LevelSolution.h"
#include "game/flow/LevelStars.h"
#include "tests/game/flow/FlowFixture.h"

using namespace flowtest;
using game::flow::LevelPlay;
using game::flow::LevelSolution;
using game::flow::LevelStars;

namespace {

// Ropes, time and hints each cost one star when missed, starting from three. Three misses would
// leave 0, but a win is still worth 1, as with 5 ropes against 2, 99 s against 30 s and a hint. A
// 0 for the solution's ropes or for the par time switches that condition off, so 9 ropes against 0
// still rate 3.
TEST(LevelStarsRate, FromRopesTimeAndHints) {
  struct Case {
    const char* name;
    LevelPlay play;
    int stars;
  };
  const Case cases[] = {
      {"the fewest ropes, in time", {2, 2, 20.0, 30.0, false}, 3},
      {"fewer ropes than the solution", {1, 2, 20.0, 30.0, false}, 3},
      {"one rope too many", {3, 2, 20.0, 30.0, false}, 2},
      {"past the par time", {2, 2, 31.0, 30.0, false}, 2},
      {"with a hint", {2, 2, 20.0, 30.0, true}, 2},
      {"everything missed still wins one", {5, 2, 99.0, 30.0, true}, 1},
      {"no solution known: time and hints only", {9, 0, 5.0, 0.0, false}, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(LevelStars::Rate(c.play), c.stars) << c.name;
}

class StarsStoreTest : public FlowFixture {};

// Keep returns the best after the call, not the value passed in: 2, then 1, then 3 give 2, 2, 3. A
// level with nothing stored reads as 0.
TEST_F(StarsStoreTest, TheBestWinIsKeptAndReadBack) {
  engine::Settings& s = engine.GetSettings();
  EXPECT_EQ(LevelStars::Stored(s, 4), 0);
  EXPECT_EQ(LevelStars::Keep(s, 4, 2), 2);
  EXPECT_EQ(LevelStars::Keep(s, 4, 1), 2) << "a worse win keeps the better one";
  EXPECT_EQ(LevelStars::Keep(s, 4, 3), 3);
  EXPECT_EQ(LevelStars::Stored(s, 4), 3);
  EXPECT_EQ(LevelStars::Stored(s, 5), 0);
  // Written straight to the key, past Keep, so the cap must come from the reading side: 7 reads
  // back as 3.
  s.SetInt(LevelStars::Key(6), 7);  // an edited store
  EXPECT_EQ(LevelStars::Stored(s, 6), 3);
  EXPECT_EQ(LevelStars::Text(2), "\u2605\u2605\u2606");
}

// The stars come from CurrentScene, not from the finished count, which is 17 even in the fresh
// game. Levels below CurrentScene get one star each: 4 gives levels 1 to 3, and 9 stops at level
// 4, the last of the five scenes.
TEST_F(StarsStoreTest, AnOldProgressGetsOneStarPerFinishedLevelAndKeepsTheRest) {
  struct Case {
    const char* name;
    int currentScene;
    int starsKeptOnLevel2;  // stored before the update (0: none)
    std::vector<int> stars;  // levels 1..4 after it
  };
  const Case cases[] = {
      {"a fresh game", 1, 0, {0, 0, 0, 0}},
      {"three levels finished", 4, 0, {1, 1, 1, 0}},
      {"a star already stored is kept", 4, 3, {1, 3, 1, 0}},
      {"past the last level", 9, 0, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the stars and the ProgressVersion left by the case before; with that version still
    // stored, this case would not count as an old progress.
    engine.GetSettings().DeleteAll();
    Store("CurrentScene", c.currentScene);
    Store("TotalFinishedScenes", 17);
    Store("PlayerMoney", 66);
    if (c.starsKeptOnLevel2) Store("LevelStars2", c.starsKeptOnLevel2);
    MakeGame(5);
    Open(0);  // the boot scene of the new game reads the old store
    for (int level = 1; level <= 4; ++level) EXPECT_EQ(LevelStars::Stored(engine.GetSettings(), level), c.stars[level - 1]) << level;
    EXPECT_EQ(Stored("ProgressVersion"), LevelStars::kVersion);
    EXPECT_EQ(Stored("TotalFinishedScenes"), 17);
    EXPECT_EQ(Stored("PlayerMoney"), 66);
    // Once brought up to date the store is left alone: a level won later with none stays so.
    Store("LevelStars1", std::nullopt);
    Open(1);
    EXPECT_EQ(Stored("LevelStars1"), std::nullopt);
  }
}

// Only drags and holds become moves, so five steps give three, and Ropes counts the two drags.
TEST(LevelSolutionParse, MovesRopesAndTime) {
  std::string error;
  auto s = LevelSolution::Parse(R"({"steps": [{"tap": [0.5, 0.4]}, {"wait": 0.5},
      {"drag": "W/A/Head", "onto": "Hero/Hand/AttachPoint", "seconds": 0.8, "settle": 0.5},
      {"hold": "W/A", "seconds": 2.5}, {"drag": "W/B/Head", "onto": "Hero/Foot/AttachPoint", "seconds": 1}],
      "lose": [{"hold": "W/B", "seconds": 3}]})",
                                "level", error);
  ASSERT_TRUE(s) << error;
  ASSERT_EQ(s->moves.size(), 3u);
  EXPECT_EQ(s->Ropes(), 2);
  // The wait and the settle count too, 5.3 s in all; the tap adds nothing, and the 3 s under
  // "lose" stay out.
  EXPECT_DOUBLE_EQ(s->seconds, 0.5 + 0.8 + 0.5 + 2.5 + 1.0);
  EXPECT_EQ(s->moves[1].kind, game::flow::SolutionMove::Kind::Hold);
  EXPECT_EQ(s->moves[1].object, "W/A");
  EXPECT_EQ(s->moves[2].onto, "Hero/Foot/AttachPoint");
  ASSERT_EQ(s->loseMoves.size(), 1u);
  EXPECT_EQ(s->loseMoves[0].object, "W/B");
  EXPECT_EQ(LevelSolution::PathFor("scenes/level04.json"), "scenes/level04.solution.json");

  struct Bad {
    const char* text;
    const char* says;
  };
  // Errors name the list and the step, counted from 0: the valid wait is /steps/0, so the bad hold
  // after it is /steps/1.
  for (const Bad& b : {Bad{"[1]", "a list of \"steps\""}, Bad{R"({"steps": [{"drag": "W/A/Head"}]})", "/steps/0: \"onto\""},
                       Bad{R"({"steps": [{"wait": 1}, {"hold": "W", "seconds": -1}]})", "/steps/1: \"seconds\""},
                       Bad{R"({"steps": [{"jump": 1}]})", "/steps/0: a step is"}, Bad{"{", "not valid JSON"},
                       Bad{R"({"steps": [], "lose": [{"hold": ""}]})", "/lose/0: \"hold\""}}) {
    // Otherwise a message left from the previous case could satisfy the search below.
    error.clear();
    EXPECT_FALSE(LevelSolution::Parse(b.text, "level", error)) << b.text;
    EXPECT_NE(error.find(b.says), std::string::npos) << error;
  }
}

}  // namespace
