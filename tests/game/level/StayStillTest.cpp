// A character that must stay still loses the level the moment one of its points is drawn out of
// its starting shape, measured from its right-leg point as the pose check measures.

#include "LevelFixture.h"
#include "game/level/StayStill.h"

namespace leveltest {

struct StillCase {
  const char* what;
  BodyPart part;        // the point moved
  glm::vec3 by;         // how far, in one go, after the start
  bool wholeCharacter;  // every point moved together
  bool lost;
};

class StayStillTest : public LevelFixture {};
class StayStillCases : public LevelFixture, public ::testing::WithParamInterface<StillCase> {};

TEST_P(StayStillCases, LosesOnlyWhenAPointLeavesItsStartingShape) {
  const StillCase& c = GetParam();
  MakeSystem();
  auto* character = MakeCharacter(CharacterId::C1, {0, 0, 0});
  auto* still = character->GetSceneObject().AddComponent<game::level::StayStill>();
  still->Tolerance = 0.5f;
  Begin(false);
  // Moved before the tap to start: the shape it starts the level in is its own.
  Point(character, BodyPart::LeftLeg)->GetTransform().SetPosition({0.4f, 0.1f, 0});
  StartLevel();
  Frames(3);
  EXPECT_TRUE(recorder->finishes.empty());
  if (c.wholeCharacter) {
    character->GetTransform().SetPosition(c.by);
  } else {
    engine::Transform& t = Point(character, c.part)->GetTransform();
    t.SetPosition(t.Position() + c.by);
  }
  Frames(3);
  ASSERT_EQ(recorder->finishes.size(), c.lost ? 1u : 0u);
  EXPECT_EQ(still->HasMoved(), c.lost);
  if (c.lost) EXPECT_FALSE(recorder->finishes[0].IsWin);
  Frames(10);
  EXPECT_EQ(recorder->finishes.size(), c.lost ? 1u : 0u) << "the loss fired again";
}

INSTANTIATE_TEST_SUITE_P(
    Moves, StayStillCases,
    ::testing::Values(StillCase{"a hand moved within the tolerance", BodyPart::LeftArm, {0.3f, 0.2f, 0}, false, false},
                      StillCase{"a hand drawn past the tolerance", BodyPart::LeftArm, {0.5f, 0.2f, 0}, false, true},
                      StillCase{"the measuring foot drawn away", BodyPart::RightLeg, {-0.6f, 0, 0}, false, true},
                      StillCase{"the whole character carried", BodyPart::LeftArm, {1.5f, 0.5f, 0}, true, false}));

// Once the level is over (won or lost by another rope) nothing is watched any more: the win's
// closing pose and turn move the character freely.
TEST_F(StayStillTest, WatchesNothingAfterTheLevelEnds) {
  MakeSystem();
  auto* character = MakeCharacter(CharacterId::C1, {0, 0, 0});
  character->GetSceneObject().AddComponent<game::level::StayStill>();
  Begin(false);
  StartLevel();
  Frames(2);
  Bus().Fire(FinishSignal(true, 22, true));
  Point(character, BodyPart::LeftArm)->GetTransform().SetPosition({3, 3, 0});
  Frames(5);
  ASSERT_EQ(recorder->finishes.size(), 1u);
  EXPECT_TRUE(recorder->finishes[0].IsWin);
}

}  // namespace leveltest
