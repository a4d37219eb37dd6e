// A rope end let go while its rope is stretched (a won level freeing its heads, a tear freeing a
// limb) falls from where it was: nothing is snapped back to the rope's rest length.

#include <glm/geometric.hpp>

#include "engine/physics/CharacterJoint.h"
#include "tests/game/gameplay/RopeLevelFixture.h"

namespace game::gameplay::test {
TEST_F(RopeLevelFixture, AWonLevelLetsAStretchedHeadFallAndReelHomeWithoutAJump) {
  Build();
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  Frames(40);
  HoldUntilStopped(left);
  ASSERT_GE(left.Strain(), general->MaxRopeStrain);
  const float stretched = left.rope->GetRope()->CurrentLength();

  Bus().Fire(FinishSignal(true, 22, true));
  ASSERT_EQ(left.State(), KatushkaState::Reset);
  // The strain goes out as rope paid out; the reel-back's first step takes in one step of rope.
  const float firstStep = general->ResetRopeSpeed * engine::Time::Get().fixedDeltaTime;
  EXPECT_NEAR(left.rope->GetRope()->RestLength(), stretched - firstStep, 0.05f) << "the strain goes out as rope paid out";
  // Falling and reeling in: a rope of several units shortens at the reel-back rate, never at once.
  glm::vec3 last = left.head->GetTransform().Position();
  float largest = 0.0f;
  for (int i = 0; i < 5; ++i) {
    Frames(1);
    largest = std::max(largest, glm::distance(left.head->GetTransform().Position(), last));
    last = left.head->GetTransform().Position();
  }
  EXPECT_LT(largest, 0.25f) << "units in one frame";
  ASSERT_TRUE(FramesUntil([&] { return left.State() == KatushkaState::Wait; }, 600)) << "never reeled home";
}

TEST_F(RopeLevelFixture, ATornLimbIsNotFlungByItsStretchedRope) {
  Build();
  StartLevel();
  DragOnto(near, BodyPart::LeftArm);
  DragOnto(left, BodyPart::RightArm);
  Frames(40);
  HoldUntilStopped(near);
  Press(left);
  ASSERT_TRUE(FramesUntil([&] { return !recorder->finishes.empty() || !left.handler->IsPulling(); }, 300));
  ASSERT_EQ(recorder->finishes.size(), 1u);
  Release(left);
  // The torn hand and the hips over the half second after the tear: at most a fall's speed.
  AttachPoint* hand = Point(BodyPart::RightArm);
  auto* hips = character->GetTransform().Find("Hips");
  glm::vec3 lastHand = hand->Position(), lastHips = hips->Position();
  float fastest = 0.0f;
  for (int i = 0; i < 30; ++i) {
    Frames(1);
    fastest = std::max({fastest, glm::distance(hand->Position(), lastHand) / kDt,
                        glm::distance(hips->Position(), lastHips) / kDt});
    lastHand = hand->Position();
    lastHips = hips->Position();
  }
  EXPECT_LT(fastest, 6.0f) << "units per second";
}

}  // namespace game::gameplay::test
