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
  // The strain goes out as rope paid out; the reel-back's first step takes in one step of rope
  // at most.
  const float firstStep = general->ResetRopeSpeed * engine::Time::Get().fixedDeltaTime;
  EXPECT_GE(left.rope->GetRope()->RestLength(), stretched - firstStep - 0.05f) << "the strain goes out as rope paid out";
  EXPECT_LT(left.rope->GetRope()->RestLength(), stretched) << "the first step takes in at once";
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

// A rope that crosses the body to a limb on the far side, from a low winch: from its anchor under
// the box it wraps round the box's corner. Pulled to its limit and let go by a win or by the
// player, it reels home over the box and the body; the head must come home without a jump.
struct CrossedRopeCase {
  const char* name;
  glm::vec3 winch;
  BodyPart limb;
  bool byWin;  // else dragged off the limb and dropped out of reach
};

class CrossedRope : public RopeLevelFixture, public ::testing::WithParamInterface<CrossedRopeCase> {};

TEST_P(CrossedRope, WrappedOverItsBoxItReelsHomeWithoutAJump) {
  const CrossedRopeCase& c = GetParam();
  extraRigs = {{"Low", c.winch}};
  Build(false);
  Winch low = Find(&winches->GetSceneObject(), "Low");
  ASSERT_NE(low.handler, nullptr);
  StartLevel();
  DragOnto(low, c.limb);
  ASSERT_EQ(low.State(), KatushkaState::Attached);
  Frames(40);
  HoldUntilStopped(low);
  if (c.byWin) Bus().Fire(FinishSignal(true, 22, true));
  else Drag(low, {0.0f, 3.0f, 0.0f}, 40);  // off the limb, let go above the character, out of reach
  ASSERT_EQ(low.State(), KatushkaState::Reset);
  glm::vec3 last = low.head->GetTransform().Position();
  float largest = 0.0f, strain = 0.0f;
  const bool home = FramesUntil(
      [&] {
        const glm::vec3 now = low.head->GetTransform().Position();
        if (low.State() == KatushkaState::Reset) {
          largest = std::max(largest, glm::distance(now, last));
          strain = std::max(strain, low.Strain());
        }
        last = now;
        return low.State() == KatushkaState::Wait;
      },
      900);
  EXPECT_TRUE(home) << "never reeled home";
  EXPECT_LT(largest, 0.25f) << "units in one frame of 60";
  EXPECT_LT(strain, 2.0f) << "the reel-back stretched its rope";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CrossedRope,
    ::testing::Values(CrossedRopeCase{"RightHandFromLowRightWon", {1.6f, -1.0f, 0.0f}, BodyPart::RightArm, true},
                      CrossedRopeCase{"RightHandFromLowRightDropped", {1.6f, -1.0f, 0.0f}, BodyPart::RightArm, false},
                      CrossedRopeCase{"LeftHandFromLowLeftWon", {-1.6f, -1.0f, 0.0f}, BodyPart::LeftArm, true},
                      CrossedRopeCase{"LeftHandFromLowLeftDropped", {-1.6f, -1.0f, 0.0f}, BodyPart::LeftArm, false}),
    [](const ::testing::TestParamInfo<CrossedRopeCase>& info) { return std::string(info.param.name); });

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
