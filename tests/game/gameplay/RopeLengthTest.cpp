// The rope length rules, one step at a time: each start and single-step call changes the rest
// length by its formula, given the strain and lengths read just before the call. A step is a
// fixed step of the ropes: its change is the rate times the fixed step.

#include "engine/core/Time.h"
#include "tests/game/gameplay/RopeLevelFixture.h"

namespace game::gameplay::test {
namespace {

class RopeLength : public RopeLevelFixture {
 protected:
  engine::rope::Rope& Rope(const Winch& w) { return *w.rope->GetRope(); }
  float Rest(const Winch& w) { return Rope(w).RestLength(); }
  float Dt() { return engine::Time::Get().fixedDeltaTime; }
  // Drags the left head out to the right of the character and holds it there, so its rope is
  // long (current length well above 1) and being followed.
  void HoldHeadOut(glm::vec3 at = {1.5f, 0.5f, 0.0f}) {
    left.head->StartMove();
    left.head->GetTransform().SetPosition(at);
    Frames(90);
    ASSERT_GT(Rope(left).CurrentLength(), 1.5f);
  }
};

TEST_F(RopeLength, FollowingTheHeadPaysOutShortensOrKeepsTheLength) {
  Build();
  HoldHeadOut();
  // Each start runs its first step at once, with the strain as it is now; the thresholds are
  // placed around that strain to pick the branch.
  struct Case {
    const char* name;
    float elongationOffset, shorteningOffset;  // thresholds relative to the strain now
    float minRope;                             // 0: keep the default
  };
  const Case cases[] = {
      {"stretched: pays out", -0.01f, -0.02f, 0.0f},
      {"slack: takes in", 0.02f, 0.01f, 0.0f},
      {"in the band between: keeps its length", 0.01f, -0.01f, 0.0f},
      {"takes in no further than the least length", 0.02f, 0.01f, -0.01f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float s = left.Strain();
    const float rest = Rest(left);
    general->ElongationSrain = s + c.elongationOffset;
    general->ShorteningSrain = s + c.shorteningOffset;
    general->ShorteningSpeed = 40.0f;
    general->MinRopeLength = c.minRope != 0.0f ? rest + c.minRope : 0.1f;
    // Paying out lands the strain no lower than the middle of the band.
    const float settled = Rope(left).CurrentLength() / (0.5f * (general->ElongationSrain + general->ShorteningSrain));
    float expected = rest;
    if (s > general->ElongationSrain)
      expected = std::min(rest + Dt() * general->ElongationSpeed * std::clamp(s, 0.5f, 2.0f), settled);
    else if (s < general->ShorteningSrain && rest > general->MinRopeLength)
      expected = std::max(rest - Dt() * general->ShorteningSpeed, general->MinRopeLength);
    EXPECT_NE(s > general->ElongationSrain || s < general->ShorteningSrain, expected == rest) << "a step is taken";
    left.rope->StartLen();
    EXPECT_NEAR(Rest(left), expected, 1e-4f);
    if (c.minRope != 0.0f) EXPECT_NEAR(Rest(left), rest - 0.01f, 1e-4f) << "stopped at the least length";
    // Back to following the head with the shipped thresholds before the next case.
    *general = GeneralConfigs{};
    Frames(30);
  }
}

TEST_F(RopeLength, AFollowedHeadIsKinematicAndAReelingOneFallsOnItsRope) {
  Build();
  HoldHeadOut({-4.5f, 0.5f, 0.0f});  // out of every limb's reach
  EXPECT_TRUE(left.head->Rigidbody->IsKinematic()) << "the dragged head goes where the pointer puts it";
  left.head->EndMove();  // released out of reach
  ASSERT_EQ(left.State(), KatushkaState::Reset);
  EXPECT_FALSE(left.head->Rigidbody->IsKinematic()) << "the released head falls and hangs on its rope";
  ASSERT_TRUE(FramesUntil([&] { return left.State() == KatushkaState::Wait; }, 900)) << "never reeled home";
  EXPECT_TRUE(left.head->Rigidbody->IsKinematic()) << "at home the head rests kinematic again";
}

TEST_F(RopeLength, ARopeOfLengthOneOrLessNeverPaysOut) {
  Build();
  ASSERT_LE(Rope(left).CurrentLength(), 1.0f) << "the rope at home is short";
  general->ElongationSrain = 0.0f;  // any strain counts as stretched
  general->ShorteningSrain = 0.0f;
  const float rest = Rest(left);
  left.head->StartMove();
  EXPECT_EQ(Rest(left), rest);
}

TEST_F(RopeLength, TighteningStopsOnceTheStrainReachesOnePointThree) {
  Build();
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  ASSERT_EQ(left.State(), KatushkaState::Attached);
  ASSERT_TRUE(FramesUntil([&] { return !left.rope->IsRoutineRunning(); }, 600)) << "the tightening never ended";
  const float s = left.Strain();
  EXPECT_GE(s, 1.3f);
  EXPECT_LT(s, 1.45f) << "it stops at the first step past 1.3, not later";
  const float rest = Rest(left);
  Frames(60);
  EXPECT_EQ(Rest(left), rest) << "an attached rope keeps its rest length until a pull";
}

TEST_F(RopeLength, APullReelsInFasterWhileTheRopeIsSlack) {
  Build();
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  FramesUntil([&] { return !left.rope->IsRoutineRunning(); }, 600);
  general->PullSpeed = 2.0f;
  general->PullStrainCoefficient = 7.0f;
  // Strains 1/1.0, 1/0.9 (both below 1.2, the slack factor) and 1.3 (the plain rate).
  for (float share : {1.0f, 0.9f, 1.0f / 1.3f}) {
    left.rope->GetCursor()->ChangeLength(Rope(left).CurrentLength() * share);
    const float s = left.Strain();
    const float rest = Rest(left);
    const float f = s < 1.2f ? (2.0f - std::clamp(s, 1.0f, 1.9f)) * 7.0f : 1.0f;
    left.rope->Pull();
    EXPECT_NEAR(Rest(left), rest - f * Dt() * 2.0f, 1e-4f) << "strain " << s;
    EXPECT_EQ(s < 1.2f, share > 0.85f) << "strain " << s << " is on the intended side of 1.2";
  }
}

TEST_F(RopeLength, AnotherWinchsPullLetsARopeGiveWayOrTakeInSlack) {
  Build();
  HoldHeadOut();
  general->ElongationSrain = 10.0f;  // the head's own follow routine changes nothing now
  general->ShorteningSrain = 0.0f;
  general->PullSpeed = 2.0f;
  struct Case {
    const char* name;
    float maxStrain;  // 0.9 of it marks a rope near its limit
    float minRope;
    float change;     // per second
  };
  const float s = left.Strain();
  const Case cases[] = {
      {"near its limit: gives way at five times the pull rate", s / 0.9f - 0.05f, 0.1f, 2.0f * 5.0f},
      {"slack: takes in one unit a second whatever the tuning", 100.0f, 0.1f, -1.0f},
      {"slack but at its least length: nothing", 100.0f, 100.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    general->MaxRopeStrain = c.maxStrain;
    general->MinRopeLength = c.minRope;
    const float rest = Rest(left);
    left.rope->RecalculateRope();
    EXPECT_NEAR(Rest(left), rest + c.change * Dt(), 1e-4f);
  }
}

TEST_F(RopeLength, AReelBackTakesInFromTheStretchedLengthAtItsRateFromTheFirstStep) {
  Build();
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  Frames(40);
  HoldUntilStopped(left);
  ASSERT_GE(left.Strain(), general->MaxRopeStrain);
  const float stretched = Rope(left).CurrentLength();
  const double from = engine.GetTime().fixedTime;
  left.head->DetachAndReset();
  ASSERT_EQ(left.State(), KatushkaState::Reset);
  // The stored strain goes out once, as rope paid out; from there the rope is taken in at the
  // reel-back rate at most, one step at the start and one per fixed step, none of it given back
  // (a step is held while the freed head swings fast). (Until the rope is short: a reel-back
  // ends once its rope is 1 long.)
  float was = Rest(left);
  EXPECT_GE(was, stretched - general->ResetRopeSpeed * Dt() - 0.05f) << "the strain let out, one step at most taken in";
  EXPECT_LT(was, stretched) << "the first step at once";
  for (int frame = 0; frame < 12 && Rope(left).CurrentLength() > 1.3f; ++frame) {
    Frames(1);
    const double steps = std::round((engine.GetTime().fixedTime - from) / Dt());
    const float fastest = stretched - general->ResetRopeSpeed * Dt() * static_cast<float>(steps + 1.0);
    EXPECT_GE(Rest(left), fastest - 0.05f) << "after " << steps << " fixed steps";
    EXPECT_LE(Rest(left), was + 1e-3f) << "none given back";
    was = Rest(left);
  }
  ASSERT_TRUE(FramesUntil([&] { return left.State() == KatushkaState::Wait; }, 900)) << "never reeled home";
}

}  // namespace
}  // namespace game::gameplay::test
