// The winch transition table walked through scripted pointer input on a small level: one
// character, three winches, the input reader.

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Random.h"
#include "engine/ik/FullBodyIK.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Rigidbody.h"
#include "game/character/MemberTransform.h"
#include "game/gameplay/ClickAnimation.h"
#include "game/gameplay/HandcuffHandler.h"
#include "tests/game/gameplay/RopeLevelFixture.h"

namespace game::gameplay::test {
namespace {

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST_F(RopeLevelFixture, NothingReadsThePointerBeforeTheLevelStarts) {
  Build();
  Drag(left, Point(BodyPart::RightArm)->Position());
  EXPECT_EQ(left.State(), KatushkaState::Wait);
  EXPECT_FALSE(input->IsReading());
}

TEST_F(RopeLevelFixture, DraggedHeadCuffsOntoAFreeLimbAndFliesIn) {
  Build();
  StartLevel();
  AttachPoint* hand = Point(BodyPart::RightArm);
  engine::Transform* home = left.head->GetTransform().Parent();

  engine.GetInput().QueuePress(Screen(left.head->GetTransform().Position()));
  Frames(1);
  EXPECT_EQ(left.State(), KatushkaState::Move);
  EXPECT_TRUE(input->IsMoveActive());
  EXPECT_TRUE(left.head->Rigidbody->IsKinematic());

  // The head follows the pointer at RopeHeadSpeed x fixed step (1 unit) per frame, in its plane.
  const glm::vec3 before = left.head->GetTransform().Position();
  engine.GetInput().QueueMove(Screen(hand->Position()));
  Frames(1);
  const glm::vec3 after = left.head->GetTransform().Position();
  EXPECT_NEAR(glm::distance(before, after), general->RopeHeadSpeed * 0.02f, 1e-3f);
  EXPECT_NEAR(after.z, left.head->StartPosition().z, 1e-4f);

  for (int i = 0; i < 10; ++i) {
    engine.GetInput().QueueMove(Screen(hand->Position()));
    Frames(1);
  }
  engine.GetInput().QueueRelease(Screen(hand->Position()));
  Frames(1);
  EXPECT_EQ(left.State(), KatushkaState::Attached);
  EXPECT_FALSE(hand->IsFree);
  EXPECT_EQ(hand->AttachedHead.Get(), left.head);
  EXPECT_EQ(left.head->AttachedPoint.Get(), hand);
  EXPECT_EQ(left.handler->ActiveIKHelper.Get(), character);
  EXPECT_TRUE(hand->Mesh()->ActiveSelf());
  EXPECT_EQ(recorder->attaches, 1);
  EXPECT_FALSE(input->IsMoveActive());

  // Re-parenting waits for the 0.4 s fly-in.
  Frames(12);
  EXPECT_EQ(left.head->GetTransform().Parent(), home);
  Frames(20);
  EXPECT_EQ(left.head->GetTransform().Parent(), &hand->GetTransform());
  EXPECT_LT(glm::distance(left.head->GetTransform().Position(), hand->Position()), 1e-3f);
  EXPECT_GT(left.head->Handcuff()->BlendValue(), 0.95f);
}

TEST_F(RopeLevelFixture, HeadReleasedOutOfReachFallsAndReelsHomeToWait) {
  Build();
  StartLevel();
  Drag(right, {3.0f, -3.5f, 0.0f});
  EXPECT_EQ(right.State(), KatushkaState::Reset);
  EXPECT_FALSE(right.head->Rigidbody->IsKinematic());
  EXPECT_EQ(recorder->attaches, 0);
  ASSERT_TRUE(FramesUntil([&] { return right.State() == KatushkaState::Wait; }, 600));
  EXPECT_TRUE(right.head->Rigidbody->IsKinematic());
  Frames(30);  // the 0.3 s tween home
  EXPECT_LT(glm::distance(right.head->GetTransform().Position(), right.head->StartPosition()), 1e-3f);
  EXPECT_EQ(right.head->AttachedPoint.Get(), nullptr);
}

TEST_F(RopeLevelFixture, ReleaseOverTheOccupiedClosestPointReelsBackEvenWithAFreeOneInReach) {
  Build(false);
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  ASSERT_EQ(left.State(), KatushkaState::Attached);
  // Closest: the taken right hand 0.2 away; the free left hand lies 1.2 away, within reach.
  Drag(right, {-0.5f, -0.33f, 0.0f});
  EXPECT_EQ(right.State(), KatushkaState::Reset);
  EXPECT_TRUE(Point(BodyPart::LeftArm)->IsFree);
  EXPECT_EQ(Point(BodyPart::RightArm)->AttachedHead.Get(), left.head);
}

TEST_F(RopeLevelFixture, GrabbingAnAttachedHeadDetachesItAndOpensTheCuff) {
  Build();
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  Frames(40);
  AttachPoint* hand = Point(BodyPart::RightArm);
  ASSERT_EQ(left.head->GetTransform().Parent(), &hand->GetTransform());

  engine.GetInput().QueuePress(Screen(left.head->GetTransform().Position()));
  Frames(1);
  EXPECT_EQ(left.State(), KatushkaState::Move);
  EXPECT_TRUE(hand->IsFree);
  EXPECT_FALSE(hand->Mesh()->ActiveSelf());
  EXPECT_EQ(left.head->AttachedPoint.Get(), nullptr);
  EXPECT_EQ(left.handler->ActiveIKHelper.Get(), nullptr);
  EXPECT_EQ(left.head->GetTransform().Parent(), left.head->StartParent());
  Frames(2);
  EXPECT_LT(left.head->Handcuff()->BlendValue(), 0.05f);
  engine.GetInput().QueueRelease(Screen(left.head->GetTransform().Position()));
  Frames(1);
  // Released where it was grabbed: the same limb takes it again.
  EXPECT_EQ(left.State(), KatushkaState::Attached);
}

TEST_F(RopeLevelFixture, PressOnAWinchThatIsNotAttachedStartsNoPull) {
  Build();
  StartLevel();
  // A waiting winch: the press falls through to its head, hanging just below.
  Press(left);
  EXPECT_EQ(left.State(), KatushkaState::Move);
  EXPECT_FALSE(input->IsPull());
  EXPECT_FALSE(left.handler->IsPulling());
  Release(left);
  // A winch reeling back home.
  Drag(right, {3.0f, -3.5f, 0.0f});
  ASSERT_EQ(right.State(), KatushkaState::Reset);
  engine.GetInput().QueuePress(Screen(right.handler->GetTransform().Position() + glm::vec3(0.3f, 0.3f, 0.0f)));
  Frames(1);
  EXPECT_NE(right.State(), KatushkaState::Pull);
  EXPECT_FALSE(right.handler->IsPulling());
}

ClickAnimation* Button(const Winch& w) { return w.handler->GetSceneObject().GetComponentInChildren<ClickAnimation>(); }

TEST_F(RopeLevelFixture, LonePullStopsAtMaxStrainAndAPressAboveTheLimitDoesNothing) {
  Build();
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  Frames(40);
  const glm::vec3 handBefore = Point(BodyPart::RightArm)->Position();
  const float restBefore = left.rope->GetRope()->RestLength();

  Press(left);
  EXPECT_EQ(left.State(), KatushkaState::Pull);
  EXPECT_TRUE(input->IsPull());
  EXPECT_FLOAT_EQ(Button(left)->TargetScale(), 4.0f);
  // Holding calls nothing more on the winch; the pull runs by itself until the strain limit.
  ASSERT_TRUE(FramesUntil([&] { return !left.handler->IsPulling(); }, 300));
  EXPECT_EQ(left.State(), KatushkaState::Attached);
  EXPECT_GE(left.Strain(), general->MaxRopeStrain);
  EXPECT_LT(left.rope->GetRope()->RestLength(), restBefore);
  EXPECT_FLOAT_EQ(Button(left)->TargetScale(), 0.1f);  // the button's own scale
  EXPECT_TRUE(recorder->finishes.empty());
  // The limb was drawn toward the winch (up and to the left).
  const glm::vec3 handAfter = Point(BodyPart::RightArm)->Position();
  EXPECT_GT(handAfter.y, handBefore.y + 0.1f);
  Release(left);
  EXPECT_FALSE(input->IsPull());

  // Pressing again while the rope stays above the maximum starts nothing.
  ASSERT_GT(left.Strain(), general->MaxRopeStrain);
  const float rest = left.rope->GetRope()->RestLength();
  Press(left);
  Frames(5);
  EXPECT_EQ(left.State(), KatushkaState::Attached);
  EXPECT_FALSE(left.handler->IsPulling());
  EXPECT_FLOAT_EQ(left.rope->GetRope()->RestLength(), rest);
  Release(left);
}

// A press on the winch in the frames right after its head's release starts the pull, even when
// the release and the press come in the same frame (two quick touches at a low frame rate).
class HoldAfterCuff : public RopeLevelFixture, public ::testing::WithParamInterface<int> {};

TEST_P(HoldAfterCuff, Pulls) {
  const int gap = GetParam();  // frames between the release and the press
  Build();
  StartLevel();
  auto& in = engine.GetInput();
  const glm::vec3 hand = Point(BodyPart::RightArm)->Position();
  in.QueuePress(Screen(left.head->GetTransform().Position()));
  Frames(1);
  for (int i = 0; i < 20; ++i) {
    in.QueueMove(Screen(hand));
    Frames(1);
  }
  in.QueueRelease(Screen(hand));
  if (gap > 0) Frames(gap);
  in.QueuePress(Screen(left.handler->GetTransform().Position()));
  Frames(1);
  EXPECT_EQ(left.State(), KatushkaState::Pull);
  Frames(5);
  // A lone pull goes on until its rope reaches the limit.
  EXPECT_TRUE(left.handler->IsPulling() || left.Strain() >= 0.99f * general->MaxRopeStrain) << "the hold does not pull";
  Release(left);
  EXPECT_EQ(left.State(), KatushkaState::Attached);
}

INSTANTIATE_TEST_SUITE_P(Gameplay, HoldAfterCuff, ::testing::Values(0, 1, 2, 5, 30),
                         [](const auto& info) { return "gap" + std::to_string(info.param); });

TEST_F(RopeLevelFixture, ReleasingTheWinchEndsThePull) {
  Build();
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  Frames(40);
  Press(left);
  Frames(2);
  ASSERT_EQ(left.State(), KatushkaState::Pull);
  Release(left);
  EXPECT_EQ(left.State(), KatushkaState::Attached);
  EXPECT_FALSE(left.handler->IsPulling());
  EXPECT_TRUE(left.head->Rigidbody->IsKinematic());
}

// The short "Near" rope holds the left hand at its limit (too short to give way), then the
// "Left" winch pulls the right hand until its own rope reaches the limit: the arm tears off.
TEST_F(RopeLevelFixture, PullAgainstASecondTautRopeTearsTheLimbAndLosesTheLevelOnce) {
  Build();
  StartLevel();
  DragOnto(near, BodyPart::LeftArm);
  DragOnto(left, BodyPart::RightArm);
  Frames(40);
  ASSERT_EQ(near.State(), KatushkaState::Attached);
  ASSERT_EQ(left.State(), KatushkaState::Attached);

  HoldUntilStopped(near);
  ASSERT_GE(near.Strain(), 0.9f * general->MaxRopeStrain);
  ASSERT_TRUE(recorder->finishes.empty()) << "the near rope alone stops without tearing";
  ASSERT_LE(near.rope->GetRope()->CurrentLength(), 1.0f);

  Press(left);
  ASSERT_TRUE(FramesUntil([&] { return !recorder->finishes.empty() || !left.handler->IsPulling(); }, 300));
  ASSERT_EQ(recorder->finishes.size(), 1u);
  EXPECT_FALSE(recorder->finishes[0].IsWin);
  EXPECT_EQ(recorder->finishes[0].AmountOfPoints, 0);
  EXPECT_FALSE(recorder->finishes[0].ShowPoints);
  // Every winch ended its pull on the finish; the reader stopped for good.
  EXPECT_EQ(left.State(), KatushkaState::Attached);
  EXPECT_FALSE(left.handler->IsPulling());
  EXPECT_FALSE(input->IsReading());
  Release(left);

  // The character collapses into a ragdoll hanging on its two ropes.
  Frames(8);
  auto* root = &character->GetSceneObject();
  EXPECT_FALSE(root->GetComponent<engine::ik::FullBodyIK>()->Enabled());
  EXPECT_FALSE(root->GetComponent<engine::anim::Animator>()->Enabled());
  for (const Winch* w : {&near, &left}) {
    EXPECT_EQ(w->head->GetTransform().Parent(), nullptr);
    EXPECT_FALSE(w->head->Rigidbody->IsKinematic());
    ASSERT_NE(w->head->GetSceneObject().GetComponent<engine::physics::CharacterJoint>(), nullptr);
  }
  EXPECT_EQ(right.head->GetSceneObject().GetComponent<engine::physics::CharacterJoint>(), nullptr);
  for (auto* member : root->GetComponentsInChildren<character::MemberTransform>())
    EXPECT_EQ(member->Joint() == nullptr, member->Type == BodyPart::RightArm) << character::BodyPartName(member->Type);

  Frames(240);
  EXPECT_EQ(recorder->finishes.size(), 1u);
  for (auto* body : root->GetComponentsInChildren<engine::physics::Rigidbody>()) {
    EXPECT_FALSE(body->IsKinematic());
    EXPECT_TRUE(Finite(body->Position()));
  }
  // Held by the ropes: the hips stay well above where an unheld body would have fallen to.
  EXPECT_GT(root->GetTransform().Find("Hips")->Position().y, -3.0f);
}

TEST_F(RopeLevelFixture, LimitReachedNearAnotherStrainedRopeThatHoldsNoLimbTearsNothing) {
  Build();
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  Frames(40);
  // The near winch's rope, hanging at home, is stretched far past its limit but holds no limb.
  near.rope->GetCursor()->ChangeLength(0.15f);
  Frames(2);
  ASSERT_GT(near.Strain(), 0.9f * general->MaxRopeStrain);
  Press(left);
  Frames(300);
  EXPECT_TRUE(recorder->finishes.empty());
  // Refused: the pull task has ended but the winch stays pressed until the player lets go.
  EXPECT_FALSE(left.handler->IsPulling());
  EXPECT_EQ(left.State(), KatushkaState::Pull);
  EXPECT_TRUE(character->GetSceneObject().GetComponent<engine::ik::FullBodyIK>()->Enabled());
  Release(left);
  EXPECT_EQ(left.State(), KatushkaState::Attached);
}

TEST_F(RopeLevelFixture, AWinDetachesCuffedHeadsAndLeavesTheOthersAlone) {
  Build();
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  Frames(40);
  Bus().Fire(FinishSignal(true, 22, true));
  EXPECT_EQ(left.State(), KatushkaState::Reset);
  EXPECT_TRUE(Point(BodyPart::RightArm)->IsFree);
  EXPECT_EQ(right.State(), KatushkaState::Attached);  // the winch's own finish handler: EndPull
  EXPECT_FALSE(input->IsReading());
  ASSERT_TRUE(FramesUntil([&] { return left.State() == KatushkaState::Wait; }, 600));
}

// A long session of random drags and holds: every rope particle and body stays finite.
TEST_F(RopeLevelFixture, RandomSessionKeepsEveryRopeAndBodyFinite) {
  Build();
  StartLevel();
  engine::Random& random = engine.GetRandom();
  std::vector<const Winch*> all{&left, &right, &near};
  auto& in = engine.GetInput();
  for (int round = 0; round < 40 && recorder->finishes.empty(); ++round) {
    const Winch& w = *all[random.Range(0, 3)];
    if (w.State() == KatushkaState::Attached && random.Value() < 0.6f) {
      Press(w);
      Frames(random.Range(1, 40));
      Release(w);
    } else {
      const glm::vec3 target{random.Range(-3.0f, 3.0f), random.Range(-4.0f, 3.0f), 0.0f};
      const bool limb = random.Value() < 0.5f;
      const auto part = static_cast<BodyPart>(random.Range(0, 4));
      Drag(w, limb ? Point(part)->Position() : target, random.Range(1, 30));
    }
    Frames(random.Range(0, 30));
    for (const Winch* x : all) {
      std::vector<glm::vec3> path;
      x->handler->GetRope()->WorldPath(path);
      for (const glm::vec3& p : path) ASSERT_TRUE(Finite(p)) << "round " << round;
      ASSERT_TRUE(std::isfinite(x->Strain())) << "round " << round;
    }
    for (auto* body : scene->FindAll<engine::physics::Rigidbody>()) ASSERT_TRUE(Finite(body->Position()));
  }
  (void)in;
}

}  // namespace
}  // namespace game::gameplay::test
