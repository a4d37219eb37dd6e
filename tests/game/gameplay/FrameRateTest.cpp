// The rope length rules at any frame rate: a rope changes by its rate times the game time that
// passed, one fixed step of it at a time, whether the frames come 20, 144 or 3 a second.

#include <cmath>

#include "engine/core/Time.h"
#include "tests/game/gameplay/RopeLevelFixture.h"

namespace game::gameplay::test {
namespace {

class RopeAtFrameRate : public RopeLevelFixture, public ::testing::WithParamInterface<float> {
 protected:
  float Rest(const Winch& w) { return w.rope->GetRope()->RestLength(); }
  double FixedSteps(double since) {
    return std::round((engine.GetTime().fixedTime - since) / engine.GetTime().fixedDeltaTime);
  }
};

TEST_P(RopeAtFrameRate, AReelBackTakesInAtItsRateOfGameTime) {
  Build();
  // The right head held far out to the left, out of every limb's reach, at 60 frames a second,
  // then released there: a long rope to reel in.
  right.head->StartMove();
  right.head->GetTransform().SetPosition({-4.5f, 0.5f, 0.0f});
  Frames(90);
  ASSERT_GT(right.rope->GetRope()->CurrentLength(), 5.0f);
  right.head->EndMove();
  ASSERT_EQ(right.State(), KatushkaState::Reset);
  // From here the frames come at the rate under test.
  frameDt = GetParam();
  const float h = engine::Time::Get().fixedDeltaTime;
  const float start = Rest(right);  // let out, and the first step taken
  const double since = engine.GetTime().fixedTime;
  // One step of rope at most per fixed step of time, none given back (a step is held while the
  // falling head swings fast), and home in the same game time at any rate.
  double played = 0.0;
  float was = start;
  while (played < 0.3) {
    Frames(1);
    played += frameDt;
    const double steps = FixedSteps(since);
    EXPECT_GE(Rest(right), start - general->ResetRopeSpeed * h * static_cast<float>(steps) - 0.02f)
        << steps << " fixed steps in " << played << " s";
    EXPECT_LE(Rest(right), was);
    was = Rest(right);
  }
  EXPECT_NEAR(FixedSteps(since), std::floor(played / h + 1e-6), 1.0) << "one step of rope per fixed step of time";
  ASSERT_TRUE(FramesUntil([&] { return right.State() == KatushkaState::Wait; }, static_cast<int>(6.0f / frameDt)))
      << "not home within 6 s";
}

TEST_P(RopeAtFrameRate, APullHeldToItsLimitStopsAtTheLimitsStrain) {
  Build();
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  ASSERT_EQ(left.State(), KatushkaState::Attached);
  FramesUntil([&] { return !left.rope->IsRoutineRunning(); }, 600);
  frameDt = GetParam();
  // The limb is drawn until the rope can take in no more; a short rope held fast rises by far
  // more than a tenth of a strain in one step of rope, so a stop that overshoots shows here.
  Press(left);
  ASSERT_TRUE(FramesUntil([&] { return !left.handler->IsPulling(); }, 2000)) << "the pull never stopped";
  EXPECT_GT(left.Strain(), general->MaxRopeStrain * 0.9f) << "the rope reached its limit";
  EXPECT_LT(left.Strain(), general->MaxRopeStrain * 1.02f) << "the pull stops where the limit is, at any frame rate";
  Release(left);
}

INSTANTIATE_TEST_SUITE_P(FrameTimes, RopeAtFrameRate, ::testing::Values(1.0f / 20.0f, 1.0f / 144.0f, 1.0f / 3.0f),
                         [](const ::testing::TestParamInfo<float>& info) {
                           return std::to_string(static_cast<int>(std::lround(1.0f / info.param))) + "fps";
                         });

}  // namespace
}  // namespace game::gameplay::test
