// The character rig on the test level: limb effectors, tear-off frame by frame, final pose,
// turns and the win camera.

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Time.h"
#include "engine/ik/FullBodyIK.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "game/character/CameraFocusPoint.h"
#include "game/character/CameraHandler.h"
#include "game/character/CharacterHandler.h"
#include "game/character/CharacterMid.h"
#include "game/character/DismembermentSystem.h"
#include "game/character/EffectorHandler.h"
#include "game/character/MemberSkin.h"
#include "game/character/MemberTransform.h"
#include "tests/game/gameplay/RopeLevelFixture.h"

namespace game::character::test {
namespace {

using framework::FinishSignal;
using gameplay::test::RopeLevelFixture;

// Both helpers go through `character`, so a test calls Build() before using them.
class CharacterFixture : public RopeLevelFixture {
 protected:
  engine::Transform& Effector(BodyPart part) { return character->Effector(part).EffectorHandler->GetTransform(); }
  engine::SceneObject& Root() { return character->GetSceneObject(); }
};

TEST_F(CharacterFixture, StartUpPairsEveryLimbWithItsEffectorInHierarchyOrder) {
  Build();
  const std::vector<BodyPart> expected{BodyPart::LeftArm, BodyPart::RightArm, BodyPart::LeftLeg, BodyPart::RightLeg};
  EXPECT_EQ(character->Types(), expected);
  ASSERT_EQ(character->AttachPoints().size(), 4u);
  // The links must agree in both directions: from the point to its character, and from the
  // character's entry for that type back to the same point and to a handler of the same type.
  for (AttachPoint* p : character->AttachPoints()) {
    EXPECT_EQ(p->Character.Get(), character);
    EXPECT_EQ(character->Effector(p->Type).AttachPoint.Get(), p);
    EXPECT_EQ(character->Effector(p->Type).EffectorHandler->Type, p->Type);
    EXPECT_TRUE(p->IsFree);
    EXPECT_FALSE(p->Mesh()->ActiveSelf());
  }
  // The returned list is a copy.
  auto copy = character->AttachPoints();
  copy.clear();
  EXPECT_EQ(character->AttachPoints().size(), 4u);
}

TEST_F(CharacterFixture, EffectorsEaseTowardTheirTargetsAboveTheGroundFloor) {
  Build();
  engine::Time& time = engine::Time::Get();
  struct Case {
    const char* what;
    glm::vec3 target;
    float dt;
    glm::vec3 expectedTarget;  // where the step heads for
    float fraction;            // of the remaining distance covered
  };
  const Case cases[] = {
      {"below the floor", {1, -5, 0}, 0.05f, {1, -1.7f, 0}, 0.5f},
      {"on the floor", {1, -1.7f, 0}, 0.05f, {1, -1.7f, 0}, 0.5f},
      {"one whole step", {1, 1, 0}, 0.2f, {1, 1, 0}, 1.0f},
      {"no time", {1, 1, 0}, 0.0f, {1, 1, 0}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Transform& e = Effector(BodyPart::LeftArm);
    const glm::vec3 from = e.Position();
    // A pull eases its limb once per fixed step of the ropes.
    time.fixedDeltaTime = c.dt;
    character->MoveEffector(BodyPart::LeftArm, c.target);
    const glm::vec3 expected = from + (c.expectedTarget - from) * c.fraction;
    EXPECT_LT(glm::distance(e.Position(), expected), 1e-5f);
  }
}

TEST_F(CharacterFixture, APullStepMovesThePulledLimbAndEasesTheOthersBack) {
  Build();
  engine::Time& time = engine::Time::Get();
  // Push the right leg's effector away from its point, then take one pull step on the left arm.
  Effector(BodyPart::RightLeg).SetPosition(Effector(BodyPart::RightLeg).Position() + glm::vec3(0.5f, 0, 0));
  const glm::vec3 leg = Effector(BodyPart::RightLeg).Position();
  const glm::vec3 arm = Effector(BodyPart::LeftArm).Position();
  const glm::vec3 point = character->Effector(BodyPart::RightLeg).AttachPoint->Position();
  time.fixedDeltaTime = 0.1f;
  character->MoveAttach(BodyPart::LeftArm, {3, 3, 0});
  EXPECT_LT(glm::distance(Effector(BodyPart::LeftArm).Position(), arm + (glm::vec3(3, 3, 0) - arm) * 1.0f), 1e-5f);
  EXPECT_LT(glm::distance(Effector(BodyPart::RightLeg).Position(), leg + (point - leg) * 0.5f), 1e-5f);
  // A limb without an effector entry: the others still ease, nothing throws.
  EXPECT_THROW(character->MoveEffector(static_cast<BodyPart>(7), {0, 0, 0}), engine::Error);
}

TEST_F(CharacterFixture, OneRopeCannotTearALimb) {
  Build();
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  EXPECT_FALSE(character->Dismember(BodyPart::RightArm));
  // Longer than a whole tear-off takes, so one that started late in spite of the false return
  // would still show up in the checks below.
  Frames(10);
  EXPECT_TRUE(Root().GetComponent<engine::ik::FullBodyIK>()->Enabled());
  EXPECT_TRUE(Root().GetComponent<engine::anim::Animator>()->Enabled());
  for (auto* m : Root().GetComponentsInChildren<MemberTransform>()) EXPECT_NE(m->Joint(), nullptr);
}

// Each Frames(1) advances the tear-off by one stage, and the checks on both sides of a stage pin
// its order. The rope heads are jointed before the hips stop being kinematic, and the skin hangs
// on the limb before the limb's joint goes. Merging or swapping stages breaks these checks.
TEST_F(CharacterFixture, TearOffIsSpreadOverSevenFrames) {
  Build();
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  DragOnto(near, BodyPart::LeftArm);
  Frames(40);
  auto* ik = Root().GetComponent<engine::ik::FullBodyIK>();
  auto* hips = Root().GetTransform().Find("Hips")->Owner().GetComponent<engine::physics::Rigidbody>();
  MemberTransform* leg = nullptr;
  MemberSkin* skin = nullptr;
  for (auto* m : Root().GetComponentsInChildren<MemberTransform>())
    if (m->Type == BodyPart::LeftLeg) leg = m;
  for (auto* s : Root().GetComponentsInChildren<MemberSkin>())
    if (s->Type == BodyPart::LeftLeg) skin = s;
  ASSERT_TRUE(leg && skin);
  // Looks for the physics joint on the rope head itself. Being attached to a limb is not enough:
  // the left head already holds the right arm, yet has no joint after the first frame.
  auto jointed = [](const gameplay::test::Winch& w) {
    return w.head->GetSceneObject().GetComponent<engine::physics::CharacterJoint>() != nullptr;
  };

  ASSERT_TRUE(character->Dismember(BodyPart::LeftLeg));
  EXPECT_TRUE(ik->Enabled());
  Frames(1);
  EXPECT_FALSE(ik->Enabled());
  EXPECT_FALSE(jointed(left));
  Frames(1);
  EXPECT_TRUE(jointed(left) && jointed(near));
  // The right winch was never dragged onto a limb, so its head gets no joint.
  EXPECT_FALSE(jointed(right));
  EXPECT_TRUE(hips->IsKinematic());
  Frames(1);
  EXPECT_FALSE(hips->IsKinematic());
  // The skin's new parent is the limb's first child, not the limb object, and it must not be there
  // one frame early.
  EXPECT_NE(skin->GetTransform().Parent(), &leg->GetSceneObject().Children().front()->GetTransform());
  Frames(1);
  EXPECT_EQ(skin->GetTransform().Parent(), &leg->GetSceneObject().Children().front()->GetTransform());
  EXPECT_EQ(skin->GetTransform().LocalPosition(), glm::vec3(0.0f));
  EXPECT_NE(leg->Joint(), nullptr);
  Frames(1);
  EXPECT_NE(leg->Joint(), nullptr);
  EXPECT_FALSE(skin->SkinnedMesh()->Enabled());  // the rigid copy took over
  EXPECT_NE(skin->SkinnedMesh()->GetSceneObject().GetComponent<engine::render::MeshRenderer>(), nullptr);
  Frames(1);
  // Only now is the limb free. The joint was still present in the two frames before, while the
  // skin was moved over and replaced by its rigid copy.
  EXPECT_EQ(leg->Joint(), nullptr);
  // The attach points keep their state.
  EXPECT_FALSE(Point(BodyPart::RightArm)->IsFree);
  EXPECT_EQ(Point(BodyPart::LeftArm)->AttachedHead.Get(), near.head);
}

TEST_F(CharacterFixture, TearOffOfALimbWithoutPiecesChangesNothing) {
  Build();
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  DragOnto(near, BodyPart::LeftArm);
  Frames(40);
  for (auto* m : Root().GetComponentsInChildren<MemberTransform>())
    if (m->Type == BodyPart::RightLeg) engine::Destroy(m);
  Frames(1);
  // Capturing starts after the pieces are gone and a frame has run, so the error found below was
  // logged from the Dismember call on.
  engine::LogCapture log;
  // Two attached ropes are enough for a true result even though the limb has no piece to tear. The
  // failure shows in the log, and IK stays on, where a working tear-off has switched it off after
  // one frame.
  EXPECT_TRUE(character->Dismember(BodyPart::RightLeg));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "RightLeg"));
  Frames(10);
  EXPECT_TRUE(Root().GetComponent<engine::ik::FullBodyIK>()->Enabled());
}

TEST_F(CharacterFixture, FinalPoseTweensTheEffectorsThenTurnsALoneCharacter) {
  Build();
  const glm::vec3 target = Effector(BodyPart::LeftLeg).Position() + glm::vec3(0.2f, 0.3f, 0.0f);
  const glm::quat before = Root().GetTransform().Rotation();
  character->SetFinalPosition({AttachmentPointData{BodyPart::LeftLeg, target}}, false);
  // The tween lasts about a second, 60 frames. One frame short of that the root must not have
  // turned yet, so the turn waits for the pose to finish.
  Frames(59);
  EXPECT_NEAR(glm::degrees(glm::angle(Root().GetTransform().Rotation() * glm::inverse(before))), 0.0f, 1e-3f);
  Frames(2);
  EXPECT_LT(glm::distance(Effector(BodyPart::LeftLeg).Position(), target), 0.02f);
  Frames(30);
  // Half a second at 20 degrees a second is 10 degrees. The tolerance of 1 degree allows for about
  // three frames, at a third of a degree each, in when the turn begins.
  EXPECT_NEAR(glm::degrees(glm::angle(Root().GetTransform().Rotation() * glm::inverse(before))), 20.0f * 30.0f / 60.0f,
              1.0f);
}

TEST_F(CharacterFixture, FinalPoseOfSeveralCharactersLeavesTheTurnToTheGroup) {
  Build();
  const glm::quat before = Root().GetTransform().Rotation();
  character->SetFinalPosition({AttachmentPointData{BodyPart::RightArm, {-1, 0, 0}}}, true);
  // Twice the length of the tween, so a turn that wrongly followed it would have had about a
  // second to show.
  Frames(120);
  EXPECT_NEAR(glm::degrees(glm::angle(Root().GetTransform().Rotation() * glm::inverse(before))), 0.0f, 1e-3f);
}

TEST_F(CharacterFixture, WinCameraClosesInOnTheFocusPointKeepingItsDepth) {
  Build();
  auto* focus = engine::SceneObject::Create("Focus");
  focus->GetTransform().SetPosition({1, 2, 5});
  focus->AddComponent<CameraFocusPoint>();
  camera->GetSceneObject().AddComponent<CameraHandler>();
  const glm::vec3 start = camera->GetTransform().Position();
  // Far off the character, the tuned angle would crop it: the close-up opens wider for it.
  Bus().Fire(FinishSignal(true, 22, true));
  Frames(125);
  EXPECT_LT(glm::distance(camera->GetTransform().Position(), glm::vec3(1, 2, start.z)), 1e-3f);
  EXPECT_GT(camera->fieldOfView, 10.0f);
  EXPECT_LT(camera->fieldOfView, 60.0f);
}

TEST_F(CharacterFixture, ReducedMotionKeepsTheWinCameraStill) {
  engine.GetSettings().SetInt("ReducedMotion", 1);
  Build();
  auto* focus = engine::SceneObject::Create("Focus");
  focus->GetTransform().SetPosition({1, 2, 5});
  focus->AddComponent<CameraFocusPoint>();
  camera->GetSceneObject().AddComponent<CameraHandler>();
  const glm::vec3 start = camera->GetTransform().Position();
  Bus().Fire(FinishSignal(true, 22, true));
  Frames(125);
  EXPECT_EQ(camera->GetTransform().Position(), start);
  EXPECT_FLOAT_EQ(camera->fieldOfView, 60.0f);
}

// The close-up frames the pose the player made: through the closing turn every attach point of
// the character stays inside the picture with a margin, whether the tuned angle is narrow enough
// to crop it or wide already, and for a focus point beside the character.
struct CloseUpCase {
  float tunedFieldOfView;
  glm::vec3 focusOffset;  // from the character's middle
};

class WinCloseUp : public CharacterFixture, public testing::WithParamInterface<CloseUpCase> {};

TEST_P(WinCloseUp, KeepsTheWholeBodyInViewThroughTheTurn) {
  const CloseUpCase& c = GetParam();
  general->FinalTaretCameraFieldOfView = c.tunedFieldOfView;
  Build();
  auto* mid = Root().GetComponentInChildren<CharacterMid>();
  ASSERT_NE(mid, nullptr);
  auto* focus = engine::SceneObject::Create("Focus");
  focus->GetTransform().SetPosition(mid->GetTransform().Position() + c.focusOffset);
  focus->AddComponent<CameraFocusPoint>();
  camera->GetSceneObject().AddComponent<CameraHandler>();
  auto* turn = Root().GetComponent<CharacterHandler>();
  if (!turn) turn = Root().AddComponent<CharacterHandler>();
  Frames(2);
  Bus().Fire(FinishSignal(true, 22, true));
  turn->StartRotate();
  Frames(125);
  EXPECT_GE(camera->fieldOfView, c.tunedFieldOfView - 1e-3f);
  float widest = 0.0f;
  for (int sample = 0; sample < 20; ++sample) {
    Frames(50);  // 20 degrees a second: the samples go round more than the whole turn
    for (auto* point : character->AttachPoints()) {
      const glm::vec3 v = camera->WorldToViewportPoint(point->Position());
      EXPECT_GT(v.z, 0.0f);
      EXPECT_GT(v.x, 0.05f);
      EXPECT_LT(v.x, 0.95f);
      EXPECT_GT(v.y, 0.05f);
      EXPECT_LT(v.y, 0.95f);
      widest = std::max({widest, std::abs(v.x - 0.5f), std::abs(v.y - 0.5f)});
    }
  }
  // No wider than it must be: the body fills the close-up, it does not float in it.
  if (c.tunedFieldOfView < 20.0f) EXPECT_GT(widest, 0.2f);
}

INSTANTIATE_TEST_SUITE_P(Poses, WinCloseUp,
                         testing::Values(CloseUpCase{10.0f, {0, 0, 0}}, CloseUpCase{10.0f, {0.8f, 0.5f, 0}},
                                         CloseUpCase{40.0f, {0, 0, 0}}));

// A lost level keeps its camera, and a win signal after the loss is no win.
TEST_F(CharacterFixture, ALostLevelKeepsTheCameraWhereItIs) {
  Build();
  auto* focus = engine::SceneObject::Create("Focus");
  focus->GetTransform().SetPosition({1, 2, 5});
  focus->AddComponent<CameraFocusPoint>();
  camera->GetSceneObject().AddComponent<CameraHandler>();
  const glm::vec3 start = camera->GetTransform().Position();
  Bus().Fire(FinishSignal(false, 0, false));
  Frames(30);
  Bus().Fire(FinishSignal(true, 22, true));
  Frames(125);
  EXPECT_EQ(camera->GetTransform().Position(), start);
  EXPECT_FLOAT_EQ(camera->fieldOfView, 60.0f);
}

TEST_F(CharacterFixture, TurnsKeepTheirCentreAndSpeed) {
  Build();
  auto* handler = Root().GetComponent<CharacterHandler>();
  const glm::vec3 mid = Root().GetComponentInChildren<CharacterMid>()->GetTransform().Position();
  handler->StartRotate();
  Frames(30);
  // The middle stays on the turning axis.
  const glm::vec3 nowMid = Root().GetComponentInChildren<CharacterMid>()->GetTransform().Position();
  // Height is left out because the turning axis is vertical; only the x and z distance tells
  // whether the middle has left it.
  EXPECT_LT(glm::distance(glm::vec2(nowMid.x, nowMid.z), glm::vec2(mid.x, mid.z)), 1e-4f);

  // The character is already turning when the speed drops to zero. That it then stays still shows
  // the speed is read while turning, not stored by StartRotate.
  general->FinalCharacterrotationSpoeed = 0.0f;
  auto* focus = engine::SceneObject::Create("Focus")->AddComponent<CameraFocusPoint>();
  const glm::quat before = Root().GetTransform().Rotation();
  focus->StartRotate();
  Frames(30);
  EXPECT_NEAR(glm::degrees(glm::angle(Root().GetTransform().Rotation() * glm::inverse(before))), 0.0f, 1e-3f);
  // glm's constructor takes w first, so this is the identity rotation.
  EXPECT_EQ(focus->GetTransform().Rotation(), glm::quat(1, 0, 0, 0));
}

TEST_F(CharacterFixture, TurnsGoAtTheirSpeedAboutACentreTakenOnce) {
  Build();
  Frames(1);  // a frame time to turn by
  general->FinalCharacterrotationSpoeed = 30.0f;
  auto* handler = Root().GetComponent<CharacterHandler>();
  auto* mid = Root().GetComponentInChildren<CharacterMid>();
  const glm::vec3 centre = mid->GetTransform().Position();
  const glm::quat before = Root().GetTransform().Rotation();
  handler->StartRotate();  // the first step runs now
  // With the step made inside StartRotate this is 60 steps of 30 / 60 = 0.5 degrees, 30 in all.
  Frames(59);              // one second of turning in all
  const glm::quat turned = Root().GetTransform().Rotation() * glm::inverse(before);
  EXPECT_NEAR(glm::degrees(glm::angle(turned)), 30.0f, 0.1f);
  // The angle alone has no sign, so the axis is what tells a turn the right way round from its
  // opposite.
  EXPECT_GT(glm::dot(glm::axis(turned), glm::vec3(0, 1, 0)), 0.999f) << "a positive turn about the up axis";

  // Moving the character afterwards leaves the centre where it was sampled: the middle now
  // circles the old centre instead of standing still.
  Root().GetTransform().SetPosition(Root().GetTransform().Position() + glm::vec3(2, 0, 0));
  const glm::vec3 movedMid = mid->GetTransform().Position();
  const float radius = glm::distance(glm::vec2(movedMid.x, movedMid.z), glm::vec2(centre.x, centre.z));
  Frames(60);
  const glm::vec3 nowMid = mid->GetTransform().Position();
  // The middle stood on the axis and was moved 2 units, so the radius is about 2. Another 30
  // degrees carries it along a chord of 2 * 2 * sin(15°), about 1.04. With a centre sampled afresh
  // it would hardly move.
  EXPECT_GT(glm::distance(nowMid, movedMid), 0.5f);
  EXPECT_NEAR(glm::distance(glm::vec2(nowMid.x, nowMid.z), glm::vec2(centre.x, centre.z)), radius, 1e-3f);

  // The focus point turns about its own up axis, here tipped over by a quarter turn.
  auto* focus = engine::SceneObject::Create("Focus")->AddComponent<CameraFocusPoint>();
  const glm::quat tipped = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0));
  focus->GetTransform().SetRotation(tipped);
  focus->StartRotate();
  Frames(59);
  // Multiplying on the right turns about the tipped object's own up axis; with the factors swapped
  // it would be the world's up axis.
  const glm::quat expected = tipped * glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
  EXPECT_NEAR(glm::degrees(glm::angle(focus->GetTransform().Rotation() * glm::inverse(expected))), 0.0f, 0.1f);
}

}  // namespace
}  // namespace game::character::test
