/*
 * Builds small scenes in a headless test engine, advances them with Engine::Frame and checks what
 * the rope components leave behind: lengths, the drawn path, particle counts and the transforms of
 * the objects at the ends. Most rope tests share a winch rig whose head is dragged, swung,
 * released or reeled in; the collider tests hang a rope between two fixed holders above a box.
 * PointBody stands in for a rigid body and LateMover for an animated holder, so both sides of the
 * fixed step are covered. The last tests load ropes from scene text. An Engine and a scene must
 * exist before objects are created, and results are read after enough frames for the motion to
 * settle.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/core/Scene.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneFile.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeAttachment.h"
#include "engine/rope/RopeBody.h"
#include "engine/rope/RopeCursor.h"
#include "engine/rope/RegisterKinds.h"
#include "engine/rope/RopeWorld.h"

namespace engine::rope {
namespace {

constexpr float kFrame = 0.02f;

// A rigid body reduced to a point mass: integrates in FixedUpdate (before the rope's step) with the
// impulse the rope handed it in the previous step, as the physics step would.
class PointBody : public Component, public RopeBody {
 public:
  float Mass = 1.0f;
  bool Kinematic = false;
  glm::vec3 Velocity{0.0f};

  // A kinematic body reports an inverse mass of zero, which stands for infinite mass: no impulse
  // can change its velocity. The division assumes Mass is not zero.
  State RopeBodyState() const override {
    return {GetTransform().Position(), Velocity, Kinematic ? 0.0f : 1.0f / Mass, true};
  }
  // Adds rather than assigns, so several calls between two fixed updates sum up. Nothing moves
  // here; the sums wait for the next FixedUpdate.
  void ApplyRopeImpulse(const glm::vec3& impulse, const glm::vec3& correction) override {
    _pending += impulse;
    _correction += correction;
  }

 protected:
  void FixedUpdate() override {
    // A kinematic body leaves its transform to whoever sets it. The pending sums are neither
    // applied nor cleared on this path.
    if (Kinematic) return;
    const float dt = Time::FixedDeltaTime();
    // The correction shifts the position alone. Feeding it into Velocity as well would turn a
    // positional fix into added speed.
    GetTransform().SetPosition(GetTransform().Position() + _correction);
    Velocity += _pending / Mass;
    // Cleared once used, so that each impulse and correction takes effect in a single step.
    _pending = _correction = glm::vec3(0.0f);
    Velocity += glm::vec3(0.0f, -9.81f, 0.0f) * dt;
    // Implicit drag: dividing by 1 + 0.5 dt keeps the factor between 0 and 1 for any positive
    // step, so it can slow the body but not reverse it. At dt = 0.02 the factor is 1 / 1.01, about
    // 0.990. The hanging test relies on this drag to bring the head to rest.
    Velocity *= 1.0f / (1.0f + 0.5f * dt);
    // Uses the velocity just updated (semi-implicit Euler), which keeps a swinging body from
    // gaining energy as plain explicit Euler would.
    GetTransform().SetPosition(GetTransform().Position() + Velocity * dt);
  }

 private:
  glm::vec3 _pending{0.0f};
  glm::vec3 _correction{0.0f};
};

// Moves its object along a circle in LateUpdate, as an animated (IK-driven) cuff moves after the
// frame's fixed steps.
class LateMover : public Component {
 public:
  glm::vec3 Centre{0.0f};
  float Radius = 0.5f;
  float Speed = 3.0f;  // radians per second

 protected:
  void LateUpdate() override {
    _angle += Speed * Time::DeltaTime();
    // The circle is drawn around Centre, so an object that starts at Centre jumps by Radius on the
    // first frame. After that it travels at Radius * Speed = 1.5 units a second with the defaults.
    GetTransform().SetPosition(Centre + Radius * glm::vec3(std::cos(_angle), std::sin(_angle), 0.0f));
  }

 private:
  float _angle = 0.0f;
};

// A winch rig: a turned, scaled parent holding the winch, the head and the rope between them.
struct Rig {
  SceneObject* root;
  SceneObject* winch;
  SceneObject* head;
  Rope* rope;
  RopeAttachment* winchEnd;
  RopeAttachment* headEnd;
  RopeCursor* cursor;

  // The root is placed, turned and scaled before the children exist, and the head is then placed
  // by world position. The distance from winch to head is therefore `length` in world units
  // whatever the scale, and the head is straight below the winch although the rig is turned.
  explicit Rig(float scale, float length) {
    root = SceneObject::Create("Rig");
    root->GetTransform().SetPosition({5, 1, -2});
    root->GetTransform().SetEulerAngles({0, 90, 30});
    root->GetTransform().SetLocalScale(glm::vec3(scale));
    winch = SceneObject::Create("Winch", &root->GetTransform());
    head = SceneObject::Create("Head", &root->GetTransform());
    head->GetTransform().SetPosition(winch->GetTransform().Position() + glm::vec3(0, -length, 0));
    SceneObject* ropeObject = SceneObject::Create("Rope", &root->GetTransform());
    rope = ropeObject->AddComponent<Rope>();
    rope->InitialLength = length;
    winchEnd = ropeObject->AddComponent<RopeAttachment>();
    winchEnd->Target = &winch->GetTransform();
    winchEnd->End = RopeEnd::First;
    headEnd = ropeObject->AddComponent<RopeAttachment>();
    headEnd->Target = &head->GetTransform();
    headEnd->End = RopeEnd::Last;
    // The cursor sits on a child object of the rope and is handed no pointer to it; the scene file
    // test nests it the same way.
    cursor = SceneObject::Create("Cursor", &ropeObject->GetTransform())->AddComponent<RopeCursor>();
  }
};

TEST(RopeComponents, EngineStepsTheRopeBetweenItsKinematicEndsInParentSpace) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE("rig scale " + std::to_string(scale));
    Engine engine;
    engine.Scenes().CreateScene("t");
    Rig rig(scale, 2.0f);
    const glm::vec3 winch = rig.winch->GetTransform().Position();
    // The player drags the head out to twice the rope's length.
    for (int frame = 0; frame < 150; ++frame) {
      // Reaches 1 at frame 40, after 0.8 s. The other 110 frames keep the head still, 4 units
      // below the winch, so the rope can settle before it is measured.
      const float t = std::min(1.0f, static_cast<float>(frame) / 40.0f);
      rig.head->GetTransform().SetPosition(winch + glm::vec3(0, -2.0f - 2.0f * t, 0));
      engine.Frame(kFrame);
    }
    EXPECT_TRUE(engine.HasSystem(RopeWorld::kSystemName));
    // Lengths are in world units. At scale 2 the head ends 4 world units but only 2 local units
    // from the winch, and the ratio below must still be 2.
    EXPECT_FLOAT_EQ(rig.rope->RestLength(), 2.0f);
    EXPECT_NEAR(rig.rope->CurrentLength() / rig.rope->RestLength(), 2.0f, 0.03f);

    std::vector<glm::vec3> path;
    rig.rope->WorldPath(path);
    // Guards the front() and back() calls below, which are undefined on an empty vector.
    ASSERT_GE(path.size(), 2u);
    EXPECT_LT(glm::distance(path.front(), winch), 1e-3f);
    EXPECT_LT(glm::distance(path.back(), rig.head->GetTransform().Position()), 1e-3f);

    // Particle positions are in the parent's local space, where the head sits at its local position.
    rig.rope->RefreshElements();
    const auto& positions = rig.rope->ParticlePositions();
    const int last = rig.rope->Solver().EndParticle(RopeEnd::Last);
    ASSERT_TRUE(rig.rope->ParticleActive(last));
    EXPECT_LT(glm::distance(glm::vec3(positions[last]), rig.head->GetTransform().LocalPosition()), 1e-3f);
  }
}

TEST(RopeComponents, CursorChangesTheLengthAtOnceAndClamps) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  Rig rig(1.0f, 2.0f);
  engine.Frame(kFrame);
  // The lower clamp is read from the rope rather than written down here, so the cases follow the
  // rope's own limit.
  const float shortest = rig.rope->ShortestLength();
  ASSERT_GT(shortest, 0.0f);
  struct Case {
    float asked;
    float expected;
  };
  // The cases run in order on one rope, each starting from the length the one before left: longer,
  // shorter, down to the minimum, held at the minimum, then growing again. The last one leaves the
  // 1.25 that the NaN check below expects.
  const Case cases[] = {{3.5f, 3.5f}, {2.01f, 2.01f}, {0.0f, shortest}, {-7.0f, shortest}, {1.25f, 1.25f}};
  for (const Case& c : cases) {
    rig.cursor->ChangeLength(c.asked);
    // Checked before the next frame, because the new length has to be visible as soon as
    // ChangeLength returns.
    EXPECT_EQ(rig.rope->RestLength(), c.expected) << "asked " << c.asked;
    engine.Frame(kFrame);
    // A chain of n segments has n + 1 particles: 2.5 units at a resolution of 0.25 would give 11.
    // A rope keeps at least its two end particles, and the tolerance of 1 allows for a leftover
    // piece such as the 0.01 in 2.01.
    const int expectedParticles = static_cast<int>(std::lround(c.expected / rig.rope->Resolution)) + 1;
    EXPECT_NEAR(rig.rope->Solver().ActiveParticleCount(), std::max(2, expectedParticles), 1);
  }
  // Must exist before the call whose warning it is to catch. A NaN length is refused and the old
  // length stays.
  LogCapture log;
  rig.cursor->ChangeLength(NAN);
  EXPECT_EQ(rig.rope->RestLength(), 1.25f);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "non-finite"));
}

TEST(RopeComponents, DynamicHeadHangsBelowTheWinchAndIsReeledIn) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  Rig rig(1.0f, 2.0f);
  // The head starts off to the side: it swings down and hangs under the winch in world space,
  // though the rig is turned.
  const glm::vec3 winch = rig.winch->GetTransform().Position();
  // The offset is about 1.87 long, less than the 2 units of rope, so the head starts on a slack
  // rope and drops before it swings.
  rig.head->GetTransform().SetPosition(winch + glm::vec3(1.5f, -1.0f, 0.5f));
  PointBody* body = rig.head->AddComponent<PointBody>();
  rig.headEnd->Type = RopeAttachmentType::Dynamic;
  // 24 s of motion. PointBody's drag shrinks the swing roughly by exp(-0.25 * 24), about 0.0025,
  // well inside the 0.05 tolerances below.
  for (int frame = 0; frame < 1200; ++frame) engine.Frame(kFrame);
  glm::vec3 head = rig.head->GetTransform().Position();
  EXPECT_NEAR(head.x, winch.x, 0.05f);
  EXPECT_NEAR(head.z, winch.z, 0.05f);
  EXPECT_NEAR(head.y, winch.y - 2.0f, 0.03f);
  EXPECT_LT(glm::length(body->Velocity), 0.05f);

  // Reeling in lifts the head.
  for (int frame = 0; frame < 50; ++frame) {
    // Each frame takes 0.02 off the current rest length, so 50 frames bring it from 2 to 1.
    // Rounding adds up over the steps, hence the tolerance on the final length.
    rig.cursor->ChangeLength(rig.rope->RestLength() - kFrame * 1.0f);
    engine.Frame(kFrame);
  }
  // Two more seconds let the bounce from the stopped reel die away before the height is compared.
  for (int frame = 0; frame < 100; ++frame) engine.Frame(kFrame);
  head = rig.head->GetTransform().Position();
  EXPECT_NEAR(head.y, winch.y - rig.rope->RestLength(), 0.05f);
  EXPECT_NEAR(rig.rope->RestLength(), 1.0f, 1e-3f);

  // A kinematic head is followed and gets nothing back.
  body->Kinematic = true;
  // Three units below the winch on a rope with a rest length of 1, hence the expected ratio of 3.
  // The attachment is still Dynamic; it is the zero inverse mass from RopeBodyState that makes the
  // rope give way.
  rig.head->GetTransform().SetPosition(winch + glm::vec3(0, -3.0f, 0));
  for (int frame = 0; frame < 60; ++frame) engine.Frame(kFrame);
  EXPECT_NEAR(rig.rope->CurrentLength() / rig.rope->RestLength(), 3.0f, 0.05f);
  EXPECT_LT(glm::distance(rig.head->GetTransform().Position(), winch + glm::vec3(0, -3.0f, 0)), 1e-5f) << "the rope never moves a kinematic head";
}

TEST(RopeComponents, HeldEndsSitOnHoldersThatMoveAfterTheFixedSteps) {
  // Frame times above and below the fixed step: frames with no fixed step, one, or several.
  for (float frame : {1.0f / 120.0f, 1.0f / 60.0f, 1.0f / 20.0f}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    Engine engine;
    engine.Scenes().CreateScene("t");
    Rig rig(1.0f, 2.0f);
    LateMover* mover = rig.head->AddComponent<LateMover>();
    mover->Centre = rig.head->GetTransform().Position();
    float worst = 0.0f;
    for (int i = 0; i < 120; ++i) {
      engine.Frame(frame);
      std::vector<glm::vec3> path;
      rig.rope->WorldPath(path);
      // Measured after the whole frame, when LateUpdate has already moved the head. The mover
      // covers about 0.0125 units in the shortest frame and 0.075 in the longest, far more than
      // the 1e-4 allowed, so a path drawn from the last fixed step's positions would fail.
      worst = std::max(worst, glm::distance(path.back(), rig.head->GetTransform().Position()));
      worst = std::max(worst, glm::distance(path.front(), rig.winch->GetTransform().Position()));
    }
    EXPECT_LT(worst, 1e-4f) << "the drawn rope ends on its holders";
  }
}

TEST(RopeComponents, FreedEndFallsAndSwingsAndIsHeldAgain) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  Rig rig(1.0f, 2.0f);
  const glm::vec3 winch = rig.winch->GetTransform().Position();
  rig.head->GetTransform().SetPosition(winch + glm::vec3(0, 0, 2.0f));  // the rope lies level
  for (int frame = 0; frame < 5; ++frame) engine.Frame(kFrame);
  rig.headEnd->Free();
  EXPECT_FALSE(rig.headEnd->IsHolding());
  std::vector<glm::vec3> path;
  // Keeps the lowest point reached rather than the last one, since the freed end may be swinging
  // upwards again by the end. Free fall over these 0.5 s would cover about 1.2 units, which leaves
  // room for the limit of 1.
  float lowest = 0.0f;
  for (int frame = 0; frame < 25; ++frame) {
    engine.Frame(kFrame);
    rig.rope->WorldPath(path);
    lowest = std::min(lowest, path.back().y - winch.y);
  }
  EXPECT_LT(lowest, -1.0f) << "the freed end fell";
  EXPECT_GT(glm::length(rig.rope->Solver().Velocity(rig.rope->Solver().EndParticle(RopeEnd::Last))), 1.0f) << "and swings";
  rig.headEnd->Hold();
  // Two frames are too few for the end to drift back, so holding has to put it on the target
  // directly.
  for (int frame = 0; frame < 2; ++frame) engine.Frame(kFrame);
  rig.rope->WorldPath(path);
  EXPECT_LT(glm::distance(path.back(), rig.head->GetTransform().Position()), 1e-4f) << "held again at its target";
}

TEST(RopeComponents, RopeStaysOutOfCollidersOnItsLayersOnly) {
  const int ground = Layers::NameToLayer("Ground");
  struct Case {
    unsigned mask;
    bool staysAbove;
  };
  // The box is on the ground layer in each case and only the rope's mask differs: the box's own
  // layer, another layer, and no layer at all. The last two must let the rope through.
  for (const Case c : {Case{1u << ground, true}, Case{1u << 0, false}, Case{0u, false}}) {
    SCOPED_TRACE("mask " + std::to_string(c.mask));
    Engine engine;
    engine.Scenes().CreateScene("t");
    // A box on the ground layer whose top is 0.5 below the rope's pinned ends.
    SceneObject* box = SceneObject::Create("Box");
    box->SetLayer(ground);
    box->GetTransform().SetPosition({0, -1.0f, 0});
    box->AddComponent<physics::BoxCollider>()->SetSize({1.0f, 1.0f, 1.0f});
    SceneObject* left = SceneObject::Create("Left");
    left->GetTransform().SetPosition({-0.8f, 0, 0});
    SceneObject* right = SceneObject::Create("Right");
    right->GetTransform().SetPosition({0.8f, 0, 0});
    SceneObject* ropeObject = SceneObject::Create("Rope");
    Rope* rope = ropeObject->AddComponent<Rope>();
    // With 1.6 units between the pins, 2.6 units of rope hang about 0.93 deep when nothing is in
    // the way, clearly past the box's top at -0.5. Both outcomes are thus easy to tell apart.
    rope->InitialLength = 2.6f;
    rope->CollideLayers.value = c.mask;
    for (auto [target, end] : {std::pair{left, RopeEnd::First}, std::pair{right, RopeEnd::Last}}) {
      RopeAttachment* a = ropeObject->AddComponent<RopeAttachment>();
      a->Target = &target->GetTransform();
      a->End = end;
    }
    for (int frame = 0; frame < 150; ++frame) engine.Frame(kFrame);
    std::vector<glm::vec3> path;
    rope->WorldPath(path);
    // Only points well over the box count, as it reaches from -0.5 to 0.5 in x. Running over the
    // box takes about 2.17 of the 2.6 units, and the slack may hang beside it, below its top.
    float lowest = 0.0f;
    for (const glm::vec3& p : path)
      if (std::abs(p.x) < 0.4f) lowest = std::min(lowest, p.y);
    // The path is the rope's centre line, so it rests one Radius above the surface; 0.01 of
    // sinking is tolerated.
    if (c.staysAbove) EXPECT_GT(lowest, -0.5f + rope->Radius - 0.01f) << "the rope lies on the box";
    else EXPECT_LT(lowest, -0.6f) << "the rope hangs through the box";
  }
}

TEST(RopeComponents, RopeFollowsCollidersThatMoveChangeOrLeave) {
  // The rope lies on a box; then the box (or what carries it) changes, and the rope must see the
  // change from the next frame on, though the scene's colliders are kept between frames.
  const int ground = Layers::NameToLayer("Ground");
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas below cannot capture and work only on the stand and
    // box passed in.
    void (*change)(SceneObject& stand, physics::BoxCollider& box);
    float top;  // the box's top after the change; below -2 when the rope should hang free
  };
  // The first three reach the same top of -0.3 by different routes: the box's own transform (-0.8
  // + 0.5), its parent's (-1 + 0.2 + 0.5) and its size (-1 + 0.7). Each would be missed by a
  // collider cache that watched only the others. The last two leave the transform and size alone
  // and take the box out of contact.
  const Case cases[] = {
      {"the box moves up", [](SceneObject&, physics::BoxCollider& b) { b.GetTransform().SetPosition({0, -0.8f, 0}); }, -0.3f},
      {"its stand moves up", [](SceneObject& s, physics::BoxCollider&) { s.GetTransform().SetPosition({0, 0.2f, 0}); }, -0.3f},
      {"the box grows", [](SceneObject&, physics::BoxCollider& b) { b.SetSize({1.0f, 1.4f, 1.0f}); }, -0.3f},
      {"the box is disabled", [](SceneObject&, physics::BoxCollider& b) { b.SetEnabled(false); }, -10.0f},
      {"the box becomes a trigger", [](SceneObject&, physics::BoxCollider& b) { b.SetIsTrigger(true); }, -10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine engine;
    engine.Scenes().CreateScene("t");
    SceneObject* stand = SceneObject::Create("Stand");
    SceneObject* boxObject = SceneObject::Create("Box", &stand->GetTransform());
    boxObject->SetLayer(ground);
    boxObject->GetTransform().SetPosition({0, -1.0f, 0});
    auto* box = boxObject->AddComponent<physics::BoxCollider>();
    box->SetSize({1.0f, 1.0f, 1.0f});
    SceneObject* ropeObject = SceneObject::Create("Rope");
    Rope* rope = ropeObject->AddComponent<Rope>();
    rope->InitialLength = 2.6f;
    rope->CollideLayers.value = 1u << ground;
    for (auto [x, end] : {std::pair{-0.8f, RopeEnd::First}, std::pair{0.8f, RopeEnd::Last}}) {
      SceneObject* holder = SceneObject::Create("Holder");
      holder->GetTransform().SetPosition({x, 0, 0});
      RopeAttachment* a = ropeObject->AddComponent<RopeAttachment>();
      a->Target = &holder->GetTransform();
      a->End = end;
    }
    // Fetches a new path on each call, so the same check serves before and after the change.
    auto lowest = [&] {
      std::vector<glm::vec3> path;
      rope->WorldPath(path);
      float y = 0.0f;
      for (const glm::vec3& p : path)
        if (std::abs(p.x) < 0.4f) y = std::min(y, p.y);
      return y;
    };
    for (int frame = 0; frame < 100; ++frame) engine.Frame(kFrame);
    // Without this, the cases where the rope falls through would also pass if it had never touched
    // the box.
    ASSERT_GT(lowest(), -0.5f + rope->Radius - 0.01f) << "the rope lies on the box first";
    c.change(*stand, *box);
    for (int frame = 0; frame < 100; ++frame) engine.Frame(kFrame);
    if (c.top > -2.0f) EXPECT_GT(lowest(), c.top + rope->Radius - 0.01f) << "the rope lies on the box as it is now";
    else EXPECT_LT(lowest(), -0.6f) << "the rope falls through where the box was";
  }
}

TEST(RopeComponents, DisabledAttachmentLetsTheEndFall) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  Rig rig(1.0f, 2.0f);
  rig.head->GetTransform().SetPosition(rig.winch->GetTransform().Position() + glm::vec3(2.0f, 0, 0));
  for (int frame = 0; frame < 10; ++frame) engine.Frame(kFrame);
  rig.headEnd->SetEnabled(false);
  for (int frame = 0; frame < 200; ++frame) engine.Frame(kFrame);
  std::vector<glm::vec3> path;
  rig.rope->WorldPath(path);
  EXPECT_NEAR(path.back().y, rig.winch->GetTransform().Position().y - 2.0f, 0.05f) << "the free end hangs";
  rig.rope->SetEnabled(false);
  // Copied out because path is filled again below. The comparison is exact: a rope that is not
  // stepped must not move by even a rounding error.
  const glm::vec3 before = path.back();
  for (int frame = 0; frame < 10; ++frame) engine.Frame(kFrame);
  rig.rope->WorldPath(path);
  EXPECT_EQ(path.back(), before) << "a disabled rope is not stepped";
}

class RopeScenes : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so RegisterKinds has to bear being called again on the
  // same registry. The loader needs the kinds registered before it meets names such as
  // "RopeCursor".
  void SetUp() override { RegisterKinds(data::ComponentRegistry::Instance()); }
};

TEST_F(RopeScenes, SceneFilesAuthorRopesCursorsAndAttachments) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  const char* text = R"({
    "name": "Winch", "position": [0, 3, 0],
    "children": [
      {"id": "anchor", "name": "Anchor"},
      {"id": "head", "name": "Head", "position": [0, -2.5, 0]},
      {"name": "Rope", "components": [
        {"kind": "Rope", "InitialLength": 2.5, "Resolution": 0.25, "Iterations": 3,
         "CollideLayers": ["Ground", "Default"], "Radius": 0.05, "Friction": 0.2},
        {"kind": "RopeAttachment", "Target": {"$ref": "anchor"}, "End": "First"},
        {"kind": "RopeAttachment", "Target": {"$ref": "head"}, "End": "Last", "Type": "Kinematic"}],
       "children": [{"name": "Cursor", "components": [{"kind": "RopeCursor", "CursorMu": 0.0}]}]}
    ]})";
  std::string error;
  SceneObject* winch = data::InstantiateText(text, nullptr, &error);
  ASSERT_NE(winch, nullptr) << error;
  Rope* rope = winch->GetComponentInChildren<Rope>();
  RopeCursor* cursor = winch->GetComponentInChildren<RopeCursor>();
  ASSERT_NE(rope, nullptr);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(rope->Iterations, 3);
  // Layer names in the file become bits of the mask; Default is layer 0, hence the 1u.
  EXPECT_EQ(rope->CollideLayers.value, (1u << Layers::NameToLayer("Ground")) | 1u);
  EXPECT_EQ(rope->Radius, 0.05f);
  EXPECT_EQ(rope->Friction, 0.2f);
  // Index 1 relies on components keeping the order in which the file lists them.
  EXPECT_EQ(rope->GetSceneObject().GetComponents<RopeAttachment>()[1]->End, RopeEnd::Last);
  engine.Frame(kFrame);
  // 2.5 / 0.25 = 10 segments, so 11 particles; at length 5 it is 20 segments and 21 particles,
  // already there without another frame.
  EXPECT_EQ(rope->Solver().ActiveParticleCount(), 11);
  cursor->ChangeLength(5.0f);
  EXPECT_EQ(rope->RestLength(), 5.0f);
  EXPECT_EQ(rope->Solver().ActiveParticleCount(), 21);
}

TEST_F(RopeScenes, BadRopeDataIsRejectedNamingTheField) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  struct Case {
    const char* component;
    // Text the error must contain: the field's name for a bad number or an unknown key, but the
    // rejected word itself for an unknown enum value.
    const char* expected;
  };
  const Case cases[] = {
      {R"({"kind": "RopeCursor", "CursorMu": 1.5})", "CursorMu"},
      {R"({"kind": "Rope", "Substeps": 0})", "Substeps"},
      {R"({"kind": "Rope", "Resolution": -1})", "Resolution"},
      {R"({"kind": "RopeAttachment", "End": "Middle"})", "Middle"},
      {R"({"kind": "RopeAttachment", "Type": "Floppy"})", "Floppy"},
      {R"({"kind": "Rope", "Stiffness": 3})", "Stiffness"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    std::string error;
    const std::string text = std::string(R"({"name": "Bad", "components": [)") + c.component + "]}";
    // One bad component must fail the whole object: the result is null, not an object lacking that
    // component.
    EXPECT_EQ(data::InstantiateText(text, nullptr, &error), nullptr) << c.component;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace engine::rope
