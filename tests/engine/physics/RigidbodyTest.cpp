#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "PhysicsTestScene.h"

namespace engine::physics {
namespace {

using testing::PhysicsTestScene;

constexpr float kStep = Time::kFixedDeltaTime;

class RigidbodyTest : public ::testing::Test {
 protected:
  PhysicsTestScene t;

  Rigidbody* Body(const std::string& name, const glm::vec3& position, float mass = 1.0f) {
    SceneObject* o = t.Box(name, position, {1, 1, 1});
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetMass(mass);
    return rb;
  }
  // One frame that holds exactly one fixed step.
  void Step() { t.engine.Frame(kStep); }
};

TEST_F(RigidbodyTest, KinematicFollowsItsTransformDynamicFallsAndTheyCanSwitch) {
  t.Ground();
  Rigidbody* rb = Body("Crate", {0, 5, 0});
  rb->SetIsKinematic(true);
  Transform& tr = rb->GetTransform();
  t.Run(0.5f);
  EXPECT_FLOAT_EQ(tr.Position().y, 5.0f);
  tr.SetPosition({2, 5, 0});
  Step();
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({2, 10, 0}, {0, -1, 0}, hit));  // the world's body moved with it
  EXPECT_EQ(hit.rigidbody.Get(), rb);
  EXPECT_NEAR(hit.point.y, 5.5f, 1e-3f);

  rb->SetIsKinematic(false);
  EXPECT_EQ(rb->Velocity(), glm::vec3(0.0f));
  t.Run(0.5f);
  // Half a second of free fall: about 1.2 units down, no drift sideways.
  EXPECT_NEAR(tr.Position().y, 5.0f - 0.5f * 9.81f * 0.25f, 0.15f);
  EXPECT_NEAR(tr.Position().x, 2.0f, 1e-4f);
  EXPECT_LT(rb->Velocity().y, -4.0f);

  // Kinematic again: it stops where it is and at once ignores gravity.
  rb->SetIsKinematic(true);
  const float heldAt = tr.Position().y;
  t.Run(0.5f);
  EXPECT_FLOAT_EQ(tr.Position().y, heldAt);

  // Dynamic once more: it falls to the ground and rests on it.
  rb->SetIsKinematic(false);
  t.Run(4.0f);
  EXPECT_NEAR(tr.Position().y, 0.5f, 0.02f);
  EXPECT_LT(glm::length(rb->Velocity()), 0.05f);
}

TEST_F(RigidbodyTest, AKinematicBodyPushesADynamicOneAndMovePositionCarriesItsTransform) {
  Physics::SetGravity({0, 0, 0});
  Rigidbody* pusher = Body("Pusher", {0, 0, 0});
  pusher->SetIsKinematic(true);
  Rigidbody* crate = Body("Crate", {1.5f, 0, 0});
  Step();
  for (int i = 0; i < 50; ++i) {
    pusher->MovePosition(pusher->GetTransform().Position() + glm::vec3(0.05f, 0, 0));
    Step();
  }
  Physics::SetGravity({0, -9.81f, 0});
  EXPECT_NEAR(pusher->GetTransform().Position().x, 2.5f, 1e-4f);
  EXPECT_GT(crate->GetTransform().Position().x, 3.4f);  // pushed ahead, never overlapped
  EXPECT_GT(crate->Velocity().x, 1.0f);
}

TEST_F(RigidbodyTest, ForceModesChangeVelocityByTheirRules) {
  struct Case {
    ForceMode mode;
    float expected;  // velocity after one step, for a push of 1 on a body of mass 2
  };
  const Case cases[] = {
      {ForceMode::Force, 1.0f / 2.0f * kStep},
      {ForceMode::Acceleration, kStep},
      {ForceMode::Impulse, 0.5f},
      {ForceMode::VelocityChange, 1.0f},
  };
  for (const Case& c : cases) {
    Rigidbody* rb = Body("Body", {0, 0, 0}, 2.0f);
    rb->SetUseGravity(false);
    rb->SetAngularDrag(0.0f);
    rb->AddForce({1, 0, 0}, c.mode);
    Step();
    EXPECT_NEAR(rb->Velocity().x, c.expected, 1e-5f) << static_cast<int>(c.mode);
    EXPECT_NEAR(rb->GetTransform().Position().x, c.expected * kStep, 1e-6f) << static_cast<int>(c.mode);
    Destroy(&rb->GetSceneObject());
    Step();
  }
}

TEST_F(RigidbodyTest, DragSlowsByOneOverOnePlusDragTimesStep) {
  Rigidbody* rb = Body("Body", {0, 0, 0});
  rb->SetUseGravity(false);
  rb->SetDrag(2.0f);
  rb->SetVelocity({0, 0, 10});
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_NEAR(rb->Velocity().z, 10.0f * std::pow(1.0f / (1.0f + 2.0f * kStep), 10.0f), 1e-3f);
}

TEST_F(RigidbodyTest, FreezeConstraintsHold) {
  struct Case {
    RigidbodyConstraints constraints;
    glm::vec3 push;    // velocity change at the body's corner
    int frozenMove;    // position axis that must stay, or -1
    bool rotationFrozen;
  };
  const Case cases[] = {
      {RigidbodyConstraints::FreezePositionY, {0, 0, 0}, 1, false},                 // gravity cannot move it
      {RigidbodyConstraints::FreezePositionX, {3, 0, 0}, 0, false},
      {RigidbodyConstraints::FreezeRotation, {0, 0, 3}, -1, true},
      {RigidbodyConstraints::FreezeAll, {2, 3, 1}, 1, true},
  };
  for (const Case& c : cases) {
    Rigidbody* rb = Body("Body", {0, 3, 0});
    rb->SetConstraints(c.constraints);
    Step();
    rb->AddForceAtPosition(c.push, rb->GetTransform().Position() + glm::vec3(0.5f, 0.5f, 0.5f),
                           ForceMode::VelocityChange);
    const glm::vec3 start = rb->GetTransform().Position();
    t.Run(0.5f);
    const glm::vec3 end = rb->GetTransform().Position();
    if (c.frozenMove >= 0) {
      EXPECT_FLOAT_EQ(end[c.frozenMove], start[c.frozenMove]) << static_cast<int>(c.constraints);
    }
    if (c.rotationFrozen) {
      EXPECT_NEAR(std::abs(glm::dot(rb->GetTransform().Rotation(), glm::quat(1, 0, 0, 0))), 1.0f, 1e-6f);
      EXPECT_NEAR(glm::length(rb->AngularVelocity()), 0.0f, 1e-6f);
    } else if (glm::length(c.push) > 0) {
      EXPECT_GT(glm::length(rb->AngularVelocity()), 0.1f) << static_cast<int>(c.constraints);
    }
    Destroy(&rb->GetSceneObject());
    Step();
  }
}

TEST_F(RigidbodyTest, MassSpreadsOverCollidersAndSettingTheTransformTeleports) {
  // Two equal boxes, one on the body's object and one on a child two units along x: the body
  // turns about their middle.
  Rigidbody* rb = Body("Dumbbell", {0, 4, 0});
  rb->SetUseGravity(false);
  t.Box("Weight", {2, 4, 0}, {1, 1, 1}, 0, &rb->GetTransform());
  Step();
  EXPECT_NEAR(glm::distance(rb->WorldCenterOfMass(), glm::vec3(1, 4, 0)), 0.0f, 1e-4f);
  rb->SetAngularVelocity({0, 1, 0});
  for (int i = 0; i < 50; ++i) Step();
  EXPECT_NEAR(glm::distance(rb->WorldCenterOfMass(), glm::vec3(1, 4, 0)), 0.0f, 1e-3f);
  EXPECT_GT(glm::distance(rb->GetTransform().Position(), glm::vec3(0, 4, 0)), 0.5f);

  // Moving the transform by hand places the body there and keeps its motion.
  rb->SetAngularVelocity({0, 0, 0});
  rb->SetVelocity({0, 0, 1});
  rb->GetTransform().SetPosition({10, 4, 0});
  Step();
  EXPECT_NEAR(rb->GetTransform().Position().x, 10.0f, 1e-4f);
  EXPECT_NEAR(rb->GetTransform().Position().z, kStep, 1e-4f);
}

// Another solver's particle holds a body up: every fixed step, before physics, it hands the body
// the impulse that cancels the step's gravity.
TEST_F(RigidbodyTest, ImpulsesFromASolverBeforeThePhysicsStepCarryTheBody) {
  Rigidbody* rb = Body("Held", {0, 2, 0}, 3.0f);
  EXPECT_FLOAT_EQ(rb->InverseMass(), 1.0f / 3.0f);
  Ref<Rigidbody> held(rb);
  int calls = 0;
  t.engine.AddSystem(Phase::FixedStep, 100, "holder", [&] {
    if (!held) return;
    ++calls;
    const glm::vec3 com = held->WorldCenterOfMass();
    held->ApplyImpulseAtPoint(glm::vec3(0, 9.81f * kStep, 0) / held->InverseMass(), com);
  });
  t.Run(1.0f);
  EXPECT_GT(calls, 40);
  EXPECT_NEAR(rb->GetTransform().Position().y, 2.0f, 1e-3f);
  EXPECT_NEAR(glm::length(rb->Velocity()), 0.0f, 1e-3f);
  t.engine.RemoveSystem("holder");

  // An impulse off the centre also turns the body; a position correction moves it without speed.
  rb->SetUseGravity(false);
  rb->ApplyImpulseAtPoint({0, 0, 3}, rb->WorldCenterOfMass() + glm::vec3(0.5f, 0, 0));
  EXPECT_NEAR(rb->Velocity().z, 1.0f, 1e-5f);
  EXPECT_GT(std::abs(rb->AngularVelocity().y), 0.1f);
  rb->SetVelocity({0, 0, 0});
  rb->SetAngularVelocity({0, 0, 0});
  rb->ApplyPositionCorrection({0, 0.25f, 0});
  Step();
  EXPECT_NEAR(rb->GetTransform().Position().y, 2.25f, 1e-3f);
  EXPECT_NEAR(glm::length(rb->Velocity()), 0.0f, 1e-5f);
  rb->SetIsKinematic(true);
  EXPECT_EQ(rb->InverseMass(), 0.0f);
}

TEST_F(RigidbodyTest, ACorrectionAndAnImpulseBeforeTheStepLandTheBodyOnAGivenEndState) {
  // A partner solver (a rope) wants the body at x1 with velocity v1 at the end of the step: it
  // hands over x1 − v1·dt − x and m (v1 − g·dt − v), applied before the physics step.
  struct Case {
    bool gravity;
    glm::vec3 end;
    glm::vec3 endVelocity;
  };
  const Case cases[] = {{true, {0.02f, 2.01f, 0}, {1.0f, 0.5f, 0}}, {true, {0, 1.99f, 0.01f}, {0, -3.0f, 0.5f}},
                        {false, {-0.01f, 2.0f, 0}, {-0.5f, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gravity ? "with gravity" : "without gravity");
    PhysicsTestScene scene;
    SceneObject* o = scene.Box("Held", {0, 2, 0}, {0.2f, 0.2f, 0.2f});
    Rigidbody* rb = o->AddComponent<Rigidbody>();
    rb->SetMass(20.0f);
    rb->SetUseGravity(c.gravity);
    scene.engine.Frame(kStep);
    const glm::vec3 x = rb->WorldCenterOfMass(), v = rb->Velocity();
    const glm::vec3 g = c.gravity ? Physics::Gravity() : glm::vec3(0.0f);
    rb->ApplyPositionCorrection(c.end - c.endVelocity * kStep - x);
    rb->ApplyImpulseAtPoint((c.endVelocity - g * kStep - v) / rb->InverseMass(), rb->WorldCenterOfMass());
    scene.engine.Frame(kStep);
    EXPECT_LT(glm::distance(rb->WorldCenterOfMass(), c.end), 1e-4f);
    EXPECT_LT(glm::distance(rb->Velocity(), c.endVelocity), 1e-4f);
  }
}

TEST_F(RigidbodyTest, SettledBodiesSleepAndWakeWhenTouched) {
  t.Ground();
  Rigidbody* rb = Body("Crate", {0, 0.5f, 0});
  t.Run(3.0f);
  EXPECT_TRUE(rb->IsSleeping());
  rb->AddForce({0, 5, 0}, ForceMode::VelocityChange);
  EXPECT_FALSE(rb->IsSleeping());
  Step();
  EXPECT_GT(rb->GetTransform().Position().y, 0.55f);

  // The ground taken away by hand wakes what rests on it.
  t.Run(3.0f);
  ASSERT_TRUE(rb->IsSleeping());
  t.scene.Find("Ground")->GetTransform().SetPosition({0, -10, 0});
  t.Run(0.3f);
  EXPECT_LT(rb->GetTransform().Position().y, 0.2f);
}

}  // namespace
}  // namespace engine::physics
