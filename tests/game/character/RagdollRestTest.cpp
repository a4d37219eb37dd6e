// A torn character's ragdoll comes to rest and falls asleep, at the game's fixed step, with the
// game running (no pause screen holds it still): on the ground with its ropes gone, and hanging
// on the ropes it still has.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "session/Bridges.h"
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

// A body is at rest when, over the last tenth of a second (six fixed steps), its centre moved
// slower than 0.02 units/s (the level check's rest speed) and its turn carried no point of it
// around that centre faster than 0.02 units/s either: an angular bound of 0.02 / reach, where the
// reach is how far the body's capsule extends from its centre (0.21 units for a thigh: 0.095
// rad/s; 0.12 for the head: 0.17 rad/s; an attach point, without a collider, is a 0.05 ball).
// Over a tenth of a second, because that is what a player sees: a contact's one-step twitch of a
// millimetre that is undone in the next step is no motion.
constexpr float kRestSpeed = 0.02f;
constexpr int kRestWindow = 6;

float Reach(const Rigidbody& body) {
  const auto* capsule = body.GetSceneObject().GetComponent<engine::physics::CapsuleCollider>();
  return capsule ? std::max(0.5f * capsule->Height(), capsule->Radius()) : 0.05f;
}

// Where a body was, frame by frame, to judge its motion over the rest window.
struct Track {
  std::vector<glm::vec3> positions;
  std::vector<glm::quat> rotations;
  void Add(const Rigidbody& b) {
    positions.push_back(b.WorldCenterOfMass());
    rotations.push_back(b.Rotation());
  }
  bool Moving(const Rigidbody& b, float dt) const {
    const std::size_t n = positions.size();
    if (n <= kRestWindow) return true;
    const float window = kRestWindow * dt;
    const float moved = glm::distance(positions[n - 1], positions[n - 1 - kRestWindow]) / window;
    const glm::quat turn = rotations[n - 1] * glm::inverse(rotations[n - 1 - kRestWindow]);
    const float angle = 2.0f * std::acos(std::min(1.0f, std::abs(turn.w)));
    return moved >= kRestSpeed || angle / window * Reach(b) >= kRestSpeed;
  }
};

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

  // Cuffs both hands and tears `limb` off, as a strained rope does, `late` frames after the
  // usual moment.
  void Tear(BodyPart limb, int late = 0) {
    DragOnto(left, BodyPart::RightArm);
    DragOnto(near, BodyPart::LeftArm);
    Frames(40 + late);
    ASSERT_TRUE(character->Dismember(limb));
    Frames(8);  // the tear-off's frames
  }

  std::vector<Rigidbody*> Bodies() { return character->GetSceneObject().GetComponentsInChildren<Rigidbody>(); }

  // Plays `seconds` of game time, timing rest and sleep of the character's bodies.
  Rest Watch(float seconds, const engine::Transform* except = nullptr) {
    Rest r;
    std::vector<Rigidbody*> bodies = Bodies();
    if (except)
      std::erase_if(bodies, [except](Rigidbody* b) { return b->GetTransform().IsChildOf(except); });
    std::vector<Track> tracks(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) tracks[i].Add(*bodies[i]);
    const int frames = static_cast<int>(std::lround(seconds / kDt));
    for (int f = 1; f <= frames; ++f) {
      Frames(1);
      bool asleep = true;
      for (std::size_t i = 0; i < bodies.size(); ++i) {
        tracks[i].Add(*bodies[i]);
        if (tracks[i].Moving(*bodies[i], kDt)) {
          r.settleSeconds = static_cast<float>(f) * kDt;
          r.last = bodies[i]->GetSceneObject().Path();
        }
        asleep = asleep && bodies[i]->IsSleeping();
      }
      if (asleep && r.sleepSeconds < 0.0f) r.sleepSeconds = static_cast<float>(f) * kDt;
      if (!asleep) r.sleepSeconds = -1.0f;
    }
    return r;
  }
};

// A ragdoll's fall is chaotic: a push a little different, or a tear a frame later, leaves it in
// another pose, and the last limb comes to rest sooner or later. So the cases are many (every limb
// torn, pushed three ways as its ropes go, torn at each of the six frames before the frames and
// the physics steps fall back into step) and the bounds are on the lot: half of them at rest
// within 4 s, half asleep within 8 s (a body propped on a limb slumps seconds later, and one
// contact twitch past the sleep threshold restarts its two still seconds), and in none of them
// anything still tumbling at the end. Twelve cases at one tear moment were too few: the same code
// put 4 to 10 of the twelve to sleep depending on the moment.
struct GroundCase {
  BodyPart torn;
  glm::vec3 push;  // given to the chest as the ropes go
  int late;        // frames after the usual tear moment
};

// One case on a level of its own.
class GroundLevel : public RagdollRest {
 public:
  static_assert(kDt == session::kGameFixedDeltaTime, "the game's fixed step");
  void TestBody() override {}
  Rest Run(const GroundCase& c, bool& sane) {
    BuildOnGround();
    Tear(c.torn, c.late);
    // The ropes go: the heads let go of the hands and the winches leave the level.
    for (const auto* w : {&left, &near})
      if (auto* j = w->head->GetSceneObject().GetComponent<engine::physics::CharacterJoint>()) engine::Destroy(j);
    winches->GetSceneObject().SetActive(false);
    character->GetTransform().Find("Hips/Spine/Chest")->Owner().GetComponent<Rigidbody>()->AddForce(
        c.push, engine::physics::ForceMode::VelocityChange);
    const Rest rest = Watch(8.0f);
    sane = true;
    for (Rigidbody* b : Bodies()) {
      EXPECT_GT(b->WorldCenterOfMass().y, -1.75f) << b->GetSceneObject().Path() << " fell through the floor";
      EXPECT_LT(std::max(glm::length(b->Velocity()), glm::length(b->AngularVelocity()) * Reach(*b)), 0.5f)
          << b->GetSceneObject().Path() << " still tumbles";
      sane = sane && b->WorldCenterOfMass().y > -1.75f;
    }
    return rest;
  }
};

TEST(RagdollRestOnTheGround, ATornRagdollOnTheGroundComesToRestAndSleeps) {
  std::vector<GroundCase> cases;
  for (BodyPart torn : {BodyPart::RightArm, BodyPart::LeftArm, BodyPart::LeftLeg, BodyPart::RightLeg})
    for (glm::vec3 push : {glm::vec3(0.0f), glm::vec3(0, 0, 1.5f), glm::vec3(-1.2f, 0, -1.0f)})
      for (int late = 0; late < 6; ++late) cases.push_back({torn, push, late});
  std::vector<float> settle;
  int asleep = 0;
  for (const GroundCase& c : cases) {
    SCOPED_TRACE(BodyPartName(c.torn));
    bool sane = false;
    const Rest rest = GroundLevel().Run(c, sane);
    std::printf("[ figures  ] torn %s %d frames late, push (%.1f %.1f %.1f): at rest after %.2f s (last %s), asleep after %.2f s\n",
                BodyPartName(c.torn), c.late, c.push.x, c.push.y, c.push.z, rest.settleSeconds, rest.last.c_str(),
                rest.sleepSeconds);
    settle.push_back(rest.settleSeconds);
    if (rest.sleepSeconds >= 0.0f) ++asleep;
  }
  std::sort(settle.begin(), settle.end());
  const float median = 0.5f * (settle[settle.size() / 2 - 1] + settle[settle.size() / 2]);
  std::printf("[ figures  ] on the ground: median rest %.2f s, longest %.2f s, %d of %zu asleep within 8 s\n",
              median, settle.back(), asleep, cases.size());
  EXPECT_LE(median, 4.0f);
  EXPECT_GE(2 * asleep, static_cast<int>(cases.size()));
}

// The level's own tear: the short near rope holds the left hand at its limit and the left winch
// pulls the right hand until the arm tears; the level is lost but the game runs on (no pause
// screen here), the body lying on the floor with its left hand held up by the near rope and the
// torn arm hanging from the left one. The torn arm swings on its long rope as a pendulum does
// (the rope takes no energy from a swing: see RopeBodyLinkTest). The body must not thrash on the
// rope that holds it: it once shook at 1.6 units/s and 8 rad/s, seconds after the tear.
TEST_F(RagdollRest, ATornRagdollHeldByItsRopeDoesNotThrash) {
  BuildOnGround();
  DragOnto(near, BodyPart::LeftArm);
  DragOnto(left, BodyPart::RightArm);
  Frames(40);
  HoldUntilStopped(near);
  Press(left);
  ASSERT_TRUE(FramesUntil([&] { return !recorder->finishes.empty(); }, 300)) << "nothing tore";
  Release(left);
  Frames(8);  // the tear-off's frames
  ASSERT_NE(near.head->GetSceneObject().GetComponent<engine::physics::CharacterJoint>(), nullptr);

  const engine::Transform* tornArm = character->GetTransform().Find("Hips/Spine/Chest/RightShoulder/RightUpperArm");
  ASSERT_NE(tornArm, nullptr);
  const Rest firstSeconds = Watch(4.0f, tornArm);
  float fastest = 0.0f;
  std::string what;
  std::vector<Rigidbody*> body = Bodies();
  std::erase_if(body, [tornArm](Rigidbody* b) { return b->GetTransform().IsChildOf(tornArm); });
  for (int f = 0; f < 4 * 60; ++f) {
    Frames(1);
    for (Rigidbody* b : body) {
      const float speed = std::max(glm::length(b->Velocity()), glm::length(b->AngularVelocity()) * Reach(*b));
      if (speed > fastest) {
        fastest = speed;
        what = b->GetSceneObject().Path();
      }
    }
  }
  std::printf("[ figures  ] held by its rope: still moving %.2f s after the tear; from 4 s to 8 s its fastest point "
              "moved at %.3f units/s (%s)\n",
              firstSeconds.settleSeconds, fastest, what.c_str());
  EXPECT_LT(fastest, 0.3f) << what;
  for (Rigidbody* b : Bodies()) EXPECT_TRUE(std::isfinite(b->WorldCenterOfMass().y)) << b->GetSceneObject().Path();
}

}  // namespace
}  // namespace game::character::test
