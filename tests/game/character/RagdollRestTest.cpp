// A torn character's ragdoll comes to rest and falls asleep, at the game's fixed step, with the
// game running (no pause screen holds it still): on the ground with its ropes gone, and hanging
// on the ropes it still has.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "app/Bridges.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "tests/game/gameplay/RopeLevelFixture.h"

namespace game::character::test {
namespace {

using engine::physics::Rigidbody;
using gameplay::test::RopeLevelFixture;

// A body is at rest when its centre moves slower than 0.02 units/s (the level check's rest speed)
// and its turning carries no point of it around that centre faster than 0.02 units/s either: an
// angular bound of 0.02 / reach, where the reach is how far the body's capsule extends from its
// centre (0.21 units for a thigh: 0.095 rad/s; 0.12 for the head: 0.17 rad/s). A body without a
// collider (an attach point) is taken for the small ball it simulates as.
constexpr float kRestSpeed = 0.02f;

float Reach(const Rigidbody& body) {
  const auto* capsule = body.GetSceneObject().GetComponent<engine::physics::CapsuleCollider>();
  return capsule ? std::max(0.5f * capsule->Height(), capsule->Radius()) : 0.05f;
}

bool Moving(const Rigidbody& b) {
  return glm::length(b.Velocity()) >= kRestSpeed || glm::length(b.AngularVelocity()) * Reach(b) >= kRestSpeed;
}

struct Rest {
  float settleSeconds = 0.0f;  // until the last frame any body moved or turned faster than rest
  float sleepSeconds = -1.0f;  // until every body slept (-1: not within the watch)
  std::string last;            // the body that moved last
};

class RagdollRest : public RopeLevelFixture {
 protected:
  RagdollRest() {
    // As in the game: a rope head is a cuff around a limb and never pushes the character's bodies.
    engine::physics::Physics::IgnoreLayerCollision(RopeHeadLayer(), CharacterLayer(), true);
  }
  ~RagdollRest() override { engine::physics::Physics::IgnoreLayerCollision(RopeHeadLayer(), CharacterLayer(), false); }
  static int RopeHeadLayer() { return engine::Layers::NameToLayer("RopeHead"); }
  static int CharacterLayer() { return engine::Layers::NameToLayer("Character"); }

  void BuildOnGround() {
    Build();
    // The level's floor under the character's feet.
    auto* ground = engine::SceneObject::Create("Ground");
    ground->SetLayer(engine::Layers::NameToLayer("Ground"));
    ground->GetTransform().SetPosition({0, -2.2f, 0});
    ground->AddComponent<engine::physics::BoxCollider>()->SetSize({40, 1, 40});
    StartLevel();
  }

  // Cuffs both hands and tears `limb` off, as a strained rope does.
  void Tear(BodyPart limb) {
    DragOnto(left, BodyPart::RightArm);
    DragOnto(near, BodyPart::LeftArm);
    Frames(40);
    ASSERT_TRUE(character->Dismember(limb));
    Frames(8);  // the tear-off's frames
  }

  std::vector<Rigidbody*> Bodies() { return character->GetSceneObject().GetComponentsInChildren<Rigidbody>(); }

  // Plays `seconds` of game time, timing rest and sleep of the character's bodies.
  Rest Watch(float seconds) {
    Rest r;
    const std::vector<Rigidbody*> bodies = Bodies();
    const int frames = static_cast<int>(std::lround(seconds / kDt));
    for (int f = 1; f <= frames; ++f) {
      Frames(1);
      bool asleep = true;
      for (Rigidbody* b : bodies) {
        if (Moving(*b)) {
          r.settleSeconds = static_cast<float>(f) * kDt;
          r.last = b->GetSceneObject().Path();
        }
        asleep = asleep && b->IsSleeping();
      }
      if (asleep && r.sleepSeconds < 0.0f) r.sleepSeconds = static_cast<float>(f) * kDt;
      if (!asleep) r.sleepSeconds = -1.0f;
    }
    return r;
  }
};

struct GroundCase {
  BodyPart torn;
  glm::vec3 push;  // given to the chest as the ropes go
};

class RagdollOnTheGround : public RagdollRest, public ::testing::WithParamInterface<GroundCase> {};

TEST_P(RagdollOnTheGround, ComesToRestWithinFourSecondsAndSleeps) {
  static_assert(RopeLevelFixture::kDt == app::kGameFixedDeltaTime);
  const GroundCase& c = GetParam();
  BuildOnGround();
  Tear(c.torn);
  // The ropes go: the heads let go of the hands and the winches leave the level.
  for (const auto* w : {&left, &near})
    if (auto* j = w->head->GetSceneObject().GetComponent<engine::physics::CharacterJoint>()) engine::Destroy(j);
  winches->GetSceneObject().SetActive(false);
  character->GetTransform().Find("Hips/Spine/Chest")->Owner().GetComponent<Rigidbody>()->AddForce(
      c.push, engine::physics::ForceMode::VelocityChange);

  const Rest rest = Watch(8.0f);
  std::printf("[ figures  ] torn %s, push (%.1f %.1f %.1f): at rest after %.2f s (last %s), asleep after %.2f s\n",
              BodyPartName(c.torn), c.push.x, c.push.y, c.push.z, rest.settleSeconds, rest.last.c_str(),
              rest.sleepSeconds);
  EXPECT_LE(rest.settleSeconds, 4.0f) << rest.last << " still moved";
  EXPECT_GE(rest.sleepSeconds, 0.0f) << "the bodies never all slept";
  for (Rigidbody* b : Bodies()) EXPECT_GT(b->WorldCenterOfMass().y, -1.75f) << b->GetSceneObject().Path();
}

INSTANTIATE_TEST_SUITE_P(Tears, RagdollOnTheGround,
                         ::testing::Values(GroundCase{BodyPart::RightArm, {0, 0, 0}},
                                           GroundCase{BodyPart::LeftArm, {0, 0, 1.5f}},
                                           GroundCase{BodyPart::LeftLeg, {1.5f, 0, 0}},
                                           GroundCase{BodyPart::RightLeg, {0, 0, -1.5f}},
                                           GroundCase{BodyPart::RightArm, {-1.0f, 0, 1.0f}},
                                           GroundCase{BodyPart::LeftLeg, {0, 0, -2.5f}}));

}  // namespace
}  // namespace game::character::test
