#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "game/util/ColliderExtensionMethods.h"
#include "game/util/RigidbodyExtensionMethods.h"

using namespace game::util;
using namespace engine::physics;
using engine::SceneObject;

namespace {

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Static ground pieces and round bodies resting on them; nothing is simulated, the checks only cast.
class GroundScene : public ::testing::Test {
 protected:
  GroundScene() { engine.Scenes().CreateScene("t"); }

  // A wide slab whose top surface passes through the origin, tilted by `degrees` about z.
  void Slope(float degrees) {
    auto* o = SceneObject::Create("Ground");
    o->GetTransform().SetEulerAngles({0, 0, degrees});
    o->GetTransform().SetPosition(o->GetTransform().Up() * -0.5f);
    o->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
  }
  // A sphere of radius 0.5 whose lowest point is `gap` above the surface (along world up) at the
  // origin of a slope of `degrees`: resting on it when the gap is r / cos(a) - r.
  SphereCollider* Sphere(float degrees, float extraGap) {
    const float r = 0.5f;
    const float a = glm::radians(degrees);
    auto* o = SceneObject::Create("Ball");
    o->GetTransform().SetPosition({0, r / std::cos(a) + extraGap, 0});
    auto* s = o->AddComponent<SphereCollider>();
    s->SetRadius(r);
    return s;
  }
  CapsuleCollider* Capsule(glm::vec3 position) {
    auto* o = SceneObject::Create("Body");
    o->GetTransform().SetPosition(position);
    auto* c = o->AddComponent<CapsuleCollider>();
    c->SetRadius(0.3f);
    c->SetHeight(1.8f);
    return c;
  }

  engine::Engine engine;
};

}  // namespace

TEST_F(GroundScene, FlatFloor) {
  Slope(0);
  EXPECT_TRUE(ColliderExtensionMethods::IsGrounded(*Sphere(0, 0)));
  EXPECT_TRUE(ColliderExtensionMethods::IsGrounded(*Sphere(0, 0.005f)));   // within the allowance
  EXPECT_TRUE(ColliderExtensionMethods::IsGrounded(*Capsule({3, 0.9f, 0})));  // bottom at height / 2 below
}

TEST_F(GroundScene, InTheAir) {
  Slope(0);
  EXPECT_FALSE(ColliderExtensionMethods::IsGrounded(*Sphere(0, 0.05f)));  // ground seen, too far below
  EXPECT_FALSE(ColliderExtensionMethods::IsGrounded(*Sphere(0, 10)));     // nothing within five radii
  EXPECT_FALSE(ColliderExtensionMethods::IsGrounded(*Capsule({3, 1.0f, 0})));
}

TEST_F(GroundScene, NothingBelowAtAll) {
  EXPECT_FALSE(ColliderExtensionMethods::IsGrounded(*Sphere(0, 0)));
}

TEST_F(GroundScene, SlopeAtExactlyTheLimitIsTooSteep) {
  Slope(45);
  SphereCollider* ball = Sphere(45, 0);
  EXPECT_FALSE(ColliderExtensionMethods::IsGrounded(*ball, 45));
  EXPECT_TRUE(ColliderExtensionMethods::IsGrounded(*ball, 46));  // resting on it, just allowed
  EXPECT_FALSE(ColliderExtensionMethods::IsGrounded(*ball));     // the default limit is 45
}

TEST_F(GroundScene, GentleSlopeAllowsForTheRoundBottom) {
  Slope(30);
  // On a 30° slope the bottom of a resting ball is r / cos(30°) - r ≈ 0.077 above the ground
  // below it, more than the flat allowance: the check must take the slope into account.
  EXPECT_TRUE(ColliderExtensionMethods::IsGrounded(*Sphere(30, 0)));
  EXPECT_FALSE(ColliderExtensionMethods::IsGrounded(*Sphere(30, 0.05f)));
}

TEST_F(GroundScene, TiltedBodyCastsAlongItsOwnDown) {
  Slope(0);
  // A ball turned on its side looks along its own down axis, which misses the floor.
  SphereCollider* ball = Sphere(0, 0);
  ball->GetTransform().SetEulerAngles({0, 0, 90});
  EXPECT_FALSE(ColliderExtensionMethods::IsGrounded(*ball));
}

TEST_F(GroundScene, ScaledCollidersUseWorldRadius) {
  Slope(0);
  auto* o = SceneObject::Create("Big");
  o->GetTransform().SetLocalScale({2, 2, 2});
  o->GetTransform().SetPosition({0, 1.0f, 0});  // radius 0.5 scaled to 1: resting
  o->AddComponent<SphereCollider>()->SetRadius(0.5f);
  EXPECT_TRUE(ColliderExtensionMethods::IsGrounded(*o->GetComponent<SphereCollider>()));
}

namespace {

class BodyScene : public ::testing::Test {
 protected:
  BodyScene() {
    engine.Scenes().CreateScene("t");
    auto* o = SceneObject::Create("Body");
    o->AddComponent<SphereCollider>()->SetRadius(0.5f);
    body = o->AddComponent<Rigidbody>();
    body->SetUseGravity(false);
  }
  engine::Engine engine;
  Rigidbody* body = nullptr;
};

}  // namespace

TEST_F(BodyScene, ChangeDirectionKeepsTheSpeed) {
  body->SetVelocity({3, 4, 0});
  RigidbodyExtensionMethods::ChangeDirection(*body, {0, 0, 1});
  ExpectNear(body->Velocity(), {0, 0, 5});
}

TEST_F(BodyScene, JumpAlongTheBodysUp) {
  body->GetTransform().SetEulerAngles({0, 0, 90});  // up now points to -x
  RigidbodyExtensionMethods::Jump(*body);
  ExpectNear(body->Velocity(), {-5, 0, 0});
  RigidbodyExtensionMethods::Jump(*body, 2);
  ExpectNear(body->Velocity(), {-7, 0, 0});
}

TEST_F(BodyScene, Freezes) {
  RigidbodyExtensionMethods::FreezePosition(*body);
  EXPECT_EQ(body->Constraints(), RigidbodyConstraints::FreezePosition);
  RigidbodyExtensionMethods::FreezeRotation(*body);
  EXPECT_EQ(body->Constraints(), RigidbodyConstraints::FreezeRotation);
  RigidbodyExtensionMethods::FreezeAll(*body);
  EXPECT_EQ(body->Constraints(), RigidbodyConstraints::FreezeAll);
}

TEST_F(BodyScene, RotateInItsOwnAxesOrTheWorlds) {
  body->SetIsKinematic(true);
  // Start each turn from a quarter turn about y: local x points to world -z, local z to world +x.
  struct Case {
    const char* name;
    void (*turn)(Rigidbody&);
    glm::vec3 forward, up;
  };
  const Case cases[] = {
      // World angles: rotation × rotation(90° about x).
      {"angles, world", [](Rigidbody& b) { RigidbodyExtensionMethods::Rotate(b, 90, 0, 0, Space::World); },
       {0, -1, 0}, {1, 0, 0}},
      {"axis, world", [](Rigidbody& b) { RigidbodyExtensionMethods::Rotate(b, glm::vec3(1, 0, 0), 90, Space::World); },
       {0, -1, 0}, {1, 0, 0}},
      // Own angles: (90, 0, 0) is carried to (0, 0, -90) first, then applied on the right.
      {"angles, self", [](Rigidbody& b) { RigidbodyExtensionMethods::Rotate(b, 90, 0, 0); }, {1, 0, 0}, {0, 0, -1}},
      {"vector, self", [](Rigidbody& b) { RigidbodyExtensionMethods::Rotate(b, glm::vec3(90, 0, 0)); },
       {1, 0, 0}, {0, 0, -1}},
      {"axis, self", [](Rigidbody& b) { RigidbodyExtensionMethods::Rotate(b, glm::vec3(1, 0, 0), 90); },
       {1, 0, 0}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    body->SetRotation(engine::EulerToQuat({0, 90, 0}));
    c.turn(*body);
    engine.Frame(1.0f / 30);  // a kinematic body gets there in the next step
    ExpectNear(body->GetTransform().Forward(), c.forward);
    ExpectNear(body->GetTransform().Up(), c.up);
  }
}
