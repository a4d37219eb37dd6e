// Rope head, rope length and feedback cases driven by direct calls on the test level.

#include <glm/geometric.hpp>

#include "engine/render/Renderer.h"
#include "game/gameplay/ExtensionMethods.h"
#include "game/gameplay/HandcuffHandler.h"
#include "game/gameplay/RopeStrainColor.h"
#include "game/util/ComponentExtensionMethods.h"
#include "game/util/FloatExtensionMethods.h"
#include "game/util/VectorExtensionMethods.h"
#include "tests/game/gameplay/RopeLevelFixture.h"

namespace game::gameplay::test {
namespace {

// A free attach point standing on its own at an exact place.
AttachPoint* LonePoint(const std::string& name, glm::vec3 at) {
  auto* o = engine::SceneObject::Create(name);
  o->GetTransform().SetPosition(at);
  auto* p = o->AddComponent<AttachPoint>();
  p->Type = BodyPart::RightLeg;
  return p;
}

class RopeHeadRelease : public RopeLevelFixture {
 protected:
  AttachPoint* lone = nullptr;
  AttachPoint* twin = nullptr;
  static constexpr glm::vec3 kLone{-4.0f, -4.0f, 0.0f};

  RopeHeadRelease() {
    beforeWinches = [this] {
      lone = LonePoint("Lone", kLone);
      twin = LonePoint("Twin", kLone + glm::vec3(0.0f, -6.0f, 0.0f));
    };
  }
  // Grabs the left winch's head, puts it at `at` and lets go.
  void ReleaseAt(glm::vec3 at) {
    left.head->StartMove();
    left.head->GetTransform().SetPosition(at);
    left.head->EndMove();
  }
};

TEST_F(RopeHeadRelease, ReachIsMeasuredInXAndYOnlyUpToMinAttachDistance) {
  struct Case {
    glm::vec3 offset;
    bool attaches;
  };
  const Case cases[] = {
      {{2.0f, 0.0f, 0.0f}, true},    // exactly MinAttachDistance
      {{0.0f, 2.0f, 3.0f}, true},    // z never blocks
      {{0.0f, 0.0f, 9.0f}, true},
      {{2.01f, 0.0f, 0.0f}, false},  // just beyond
      {{1.5f, 1.5f, 0.0f}, false},   // 2.12 in x-y
  };
  Build();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset.x << " " << c.offset.y << " " << c.offset.z);
    ReleaseAt(kLone + c.offset);
    EXPECT_EQ(left.State() == KatushkaState::Attached, c.attaches);
    EXPECT_EQ(!lone->IsFree, c.attaches);
    if (c.attaches) left.head->StartMove();  // let go of the point for the next case
    EXPECT_TRUE(lone->IsFree);
  }
}

TEST_F(RopeHeadRelease, EquallyDistantPointsGoToTheEarlierOneAndLatePointsAreNoCandidates) {
  Build();
  // Half-way between the two lone points (the first created wins the tie).
  ReleaseAt(kLone + glm::vec3(0.0f, -3.0f, 0.0f));
  EXPECT_EQ(left.head->AttachedPoint.Get(), nullptr) << "3 units away in y: out of reach";
  general->MinAttachDistance = 3.0f;
  ReleaseAt(kLone + glm::vec3(0.0f, -3.0f, 0.0f));
  EXPECT_EQ(left.head->AttachedPoint.Get(), lone);

  AttachPoint* late = LonePoint("Late", {4.0f, -4.0f, 0.0f});
  ReleaseAt({4.0f, -4.0f, 0.0f});
  EXPECT_TRUE(late->IsFree);
  EXPECT_EQ(left.head->AttachedPoint.Get(), nullptr);
  EXPECT_NE(left.State(), KatushkaState::Attached);
}

TEST_F(RopeHeadRelease, ReelBackThatHasNothingToReelEndsInsideTheRelease) {
  Build();
  // Released at home: the rope is already no longer than 1, so the winch is back in Wait at once.
  ReleaseAt(left.head->StartPosition());
  EXPECT_EQ(left.State(), KatushkaState::Wait);
  EXPECT_TRUE(left.head->Rigidbody->IsKinematic());
  EXPECT_TRUE(left.rope->IsRoutineRunning());  // its last frame is still to come
}

TEST_F(RopeHeadRelease, ResetPositionMovesOnlyThePose) {
  Build();
  ReleaseAt(kLone + glm::vec3(1.0f, 0.0f, 0.0f));
  ASSERT_EQ(left.State(), KatushkaState::Attached);
  Frames(30);  // cuffed and re-parented
  engine::Transform* parent = left.head->GetTransform().Parent();
  left.head->ResetPosition();
  Frames(25);
  EXPECT_EQ(left.State(), KatushkaState::Attached);
  EXPECT_EQ(left.head->AttachedPoint.Get(), lone);
  EXPECT_EQ(left.head->GetTransform().Parent(), parent);
  EXPECT_LT(glm::distance(left.head->GetTransform().Position(), left.head->StartPosition()), 1e-3f);
}

TEST_F(RopeLevelFixture, StrainColourRunsFromTheRopesColourAtOnePointTwoToTheDarkestAtThree) {
  Build();
  auto* color = left.handler->GetSceneObject().GetComponentInChildren<RopeStrainColor>();
  ASSERT_NE(color, nullptr);
  const glm::vec4 start = color->StartColor();
  const glm::vec4 darkest = RopeStrainColor::StrainColor(start, 1.0f);
  struct Case {
    float strain;
    float t;
  };
  for (const Case& c : {Case{0.5f, 0.0f}, Case{1.2f, 0.0f}, Case{2.1f, 0.5f}, Case{3.0f, 1.0f}, Case{5.0f, 1.0f}}) {
    color->UpdateColor(c.strain);
    const glm::vec4 expected = RopeStrainColor::StrainColor(start, c.t);
    EXPECT_FLOAT_EQ(RopeStrainColor::StrainShare(c.strain), c.t);
    EXPECT_LT(glm::distance(color->TargetColor(), expected), 1e-5f) << "strain " << c.strain;
  }
  // The blink reaches the strain colour within half a second and goes back the next half.
  auto* renderer = color->GetSceneObject().GetComponent<engine::render::Renderer>();
  for (int i = 0; i < 62; ++i) {
    color->UpdateColor(3.0f);  // a pull reports every step
    Frames(1);
  }
  const glm::vec4 shown = renderer->GetMaterial()->Color();
  EXPECT_LT(glm::distance(shown, darkest), glm::distance(start, darkest));
}

TEST_F(RopeLevelFixture, CuffMovesAreReplacedNotQueued) {
  Build();
  HandcuffHandler* cuff = left.head->Handcuff();
  ASSERT_NE(cuff, nullptr);
  cuff->Open();
  cuff->Close();
  // The default rate of 3 (clamped to 1) switches in one step.
  EXPECT_FLOAT_EQ(cuff->BlendValue(), 1.0f);
  const auto& animator = *cuff->GetSceneObject().GetComponent<engine::anim::Animator>();
  EXPECT_FLOAT_EQ(animator.GetFloat(HandcuffHandler::Blend), 1.0f);
  cuff->Open();
  EXPECT_FLOAT_EQ(cuff->BlendValue(), 0.0f);
}

TEST_F(RopeLevelFixture, RopePathRunsFromTheHeadEndInWorldSpace) {
  Build();
  Frames(5);
  std::vector<glm::vec3> path = ExtensionMethods::GetRopePath(*left.handler->GetRope());
  ASSERT_GE(path.size(), 2u);
  EXPECT_LT(glm::distance(path.front(), left.head->GetTransform().Position()), 0.05f);
  EXPECT_LT(glm::distance(path.back(), left.handler->GetTransform().Position() + glm::vec3(0, -0.45f, 0)), 0.05f);
}

TEST(ExtensionOperations, VectorsFloatsAndComponents) {
  using util::FloatExtensionMethods;
  using util::VectorExtensionMethods;
  EXPECT_EQ(VectorExtensionMethods::ToVector2({1, 2, 3}), glm::vec2(1, 2));
  EXPECT_EQ(VectorExtensionMethods::SetY({1, 2, 3}, 7), glm::vec3(1, 7, 3));
  EXPECT_EQ(VectorExtensionMethods::SetZ({1, 2, 3}, 7), glm::vec3(1, 2, 7));
  EXPECT_EQ(FloatExtensionMethods::Clamp(5, 0.5f, 2), 2);
  EXPECT_EQ(FloatExtensionMethods::Clamp(0.1f, 0.5f, 2), 0.5f);
  EXPECT_EQ(FloatExtensionMethods::Clamp(1.5f, 0.5f, 2), 1.5f);
  engine::Engine engine;
  engine.Scenes().CreateScene("t");
  auto* o = engine::SceneObject::Create("o");
  auto* first = o->AddComponent<engine::render::Camera>();
  auto* added = util::ComponentExtensionMethods::AddComponent<engine::rope::RopeCursor>(*first);
  EXPECT_EQ(&added->GetSceneObject(), o);
}

}  // namespace
}  // namespace game::gameplay::test
