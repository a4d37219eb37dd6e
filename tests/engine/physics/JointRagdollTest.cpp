#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/physics/CharacterJoint.h"
#include "engine/physics/PhysicsWorld.h"
#include "PhysicsTestScene.h"

namespace engine::physics {
namespace {

using testing::PhysicsTestScene;

class JointTest : public ::testing::Test {
 protected:
  PhysicsTestScene t;

  // A kinematic hook at the origin and a capsule limb hanging one unit below it, jointed at the hook.
  struct Limb {
    Rigidbody* hook;
    Rigidbody* limb;
    CharacterJoint* joint;
  };
  Limb Hang(const glm::vec3& at, const glm::vec3& limbOffset) {
    SceneObject* hook = t.Box("Hook", at, {0.2f, 0.2f, 0.2f});
    auto* hookBody = hook->AddComponent<Rigidbody>();
    hookBody->SetIsKinematic(true);
    SceneObject* limb = SceneObject::Create("Limb", nullptr, &t.scene);
    limb->GetTransform().SetPosition(at);
    auto* capsule = limb->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.1f);
    capsule->SetHeight(1.0f);
    capsule->SetDirection(CapsuleDirection::X);
    capsule->SetCenter(limbOffset);
    auto* limbBody = limb->AddComponent<Rigidbody>();
    auto* joint = limb->AddComponent<CharacterJoint>();
    joint->SetConnectedBody(hookBody);
    return {hookBody, limbBody, joint};
  }
};

TEST_F(JointTest, AJointHoldsItsLimbAndDestroyingItFreesTheLimb) {
  Limb l = Hang({0, 5, 0}, {0.5f, 0, 0});
  t.Run(2.0f);
  auto* world = &PhysicsWorld::Of(t.scene);
  EXPECT_EQ(world->ActiveJointCount(), 1);
  EXPECT_TRUE(l.joint->IsHolding());
  // The limb pivots about the hook: its pivot stays there, it does not fall.
  EXPECT_NEAR(glm::distance(l.limb->GetTransform().Position(), glm::vec3(0, 5, 0)), 0.0f, 0.02f);

  // A weight added at the limb's far end moves its centre of mass; the joint stays at the pivot.
  t.Box("Weight", l.limb->GetTransform().TransformPoint({1.0f, 0, 0}), {0.3f, 0.3f, 0.3f}, 0,
        &l.limb->GetTransform());
  t.Run(1.0f);
  EXPECT_NEAR(glm::distance(l.limb->GetTransform().Position(), glm::vec3(0, 5, 0)), 0.0f, 0.02f);

  Destroy(l.joint);
  t.Run(1.0f);
  EXPECT_EQ(world->ActiveJointCount(), 0);
  EXPECT_LT(l.limb->GetTransform().Position().y, 5.0f - 3.5f);
}

TEST_F(JointTest, TheSwingLimitStopsAHorizontalLimbAndTheHookCarriesIt) {
  // At rest the limb points along +x (the twist axis); gravity swings it down about z, which
  // the 45 degree limit about the third axis stops.
  Limb l = Hang({0, 5, 0}, {0.5f, 0, 0});
  t.Run(3.0f);
  const glm::vec3 along = l.limb->GetTransform().Right();
  const float degrees = glm::degrees(std::acos(glm::clamp(glm::dot(along, glm::vec3(1, 0, 0)), -1.0f, 1.0f)));
  EXPECT_GT(degrees, 30.0f);
  EXPECT_LT(degrees, 52.0f);

  // Moving the kinematic hook drags the limb along.
  l.hook->GetTransform().SetPosition({3, 5, 0});
  t.Run(2.0f);
  EXPECT_NEAR(glm::distance(l.limb->GetTransform().Position(), glm::vec3(3, 5, 0)), 0.0f, 0.05f);

  // With no connected body the joint holds the limb to the point in the world where it took hold.
  l.joint->SetConnectedBody(nullptr);
  t.Run(0.1f);
  l.hook->GetTransform().SetPosition({-3, 5, 0});
  t.Run(1.0f);
  EXPECT_NEAR(glm::distance(l.limb->GetTransform().Position(), glm::vec3(3, 5, 0)), 0.0f, 0.05f);
}

TEST_F(JointTest, AJointWithLimitsOfADegreeOrTwoIsAWeldAndHoldsStill) {
  // An attach point on a hand: a small body without colliders, jointed to the limb's end with
  // limits of a degree. A cone that narrow rattled against its limits and never let the limb rest.
  Limb l = Hang({0, 5, 0}, {0.5f, 0, 0});
  SceneObject* point = SceneObject::Create("Point", &l.limb->GetTransform(), &t.scene);
  point->GetTransform().SetLocalPosition({1.0f, 0, 0});
  auto* pointBody = point->AddComponent<Rigidbody>();
  pointBody->SetMass(0.2f);
  auto* weld = point->AddComponent<CharacterJoint>();
  weld->SetConnectedBody(l.limb);
  weld->SetTwistLimits(-1, 1);
  weld->SetSwingLimits(1, 1);
  EXPECT_TRUE(weld->IsWeld());
  t.Run(0.5f);
  const glm::vec3 onLimb = l.limb->GetTransform().InverseTransformPoint(point->GetTransform().Position());
  const glm::quat relative = glm::inverse(l.limb->Rotation()) * pointBody->Rotation();
  t.Run(3.0f);
  float fastest = 0.0f;  // the point's turn on the limb over the last second
  for (int i = 0; i < 60; ++i) {
    t.engine.Frame(1.0f / 60);
    fastest = std::max(fastest, glm::length(pointBody->AngularVelocity() - l.limb->AngularVelocity()));
  }
  EXPECT_LT(fastest, 0.01f) << "rad/s";
  EXPECT_LT(glm::distance(l.limb->GetTransform().InverseTransformPoint(point->GetTransform().Position()), onLimb), 0.01f);
  EXPECT_GT(std::abs(glm::dot(glm::inverse(l.limb->Rotation()) * pointBody->Rotation(), relative)), 0.9999f);
  // Wider limits make a cone again.
  weld->SetSwingLimits(10, 10);
  EXPECT_FALSE(weld->IsWeld());
}

// A human ragdoll of eleven bodies joined by character joints, as a character falls apart.
struct Ragdoll {
  std::vector<Rigidbody*> bodies;
  std::vector<CharacterJoint*> joints;
  std::vector<glm::vec3> anchorsOnConnected;  // each joint's anchor in its connected body's space
};

Ragdoll BuildRagdoll(PhysicsTestScene& t, const glm::vec3& at) {
  Ragdoll r;
  auto part = [&](const std::string& name, Transform* parent, const glm::vec3& position, float radius, float height,
                  CapsuleDirection direction, const glm::vec3& center, float mass, Rigidbody* connectTo) {
    SceneObject* o = SceneObject::Create(name, parent, &t.scene);
    o->GetTransform().SetPosition(at + position);
    auto* c = o->AddComponent<CapsuleCollider>();
    c->SetRadius(radius);
    c->SetHeight(height);
    c->SetDirection(direction);
    c->SetCenter(center);
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetMass(mass);
    r.bodies.push_back(rb);
    if (connectTo) {
      auto* j = o->AddComponent<CharacterJoint>();
      j->SetConnectedBody(connectTo);
      j->SetAxis({0, -1, 0});
      j->SetSwingAxis({1, 0, 0});
      r.joints.push_back(j);
      r.anchorsOnConnected.push_back(connectTo->GetTransform().InverseTransformPoint(o->GetTransform().Position()));
    }
    return rb;
  };
  using D = CapsuleDirection;
  Rigidbody* pelvis = part("Pelvis", nullptr, {0, 1.0f, 0}, 0.15f, 0.5f, D::X, {0, 0, 0}, 10.0f, nullptr);
  Transform* p = &pelvis->GetTransform();
  Rigidbody* spine = part("Spine", p, {0, 1.15f, 0}, 0.15f, 0.55f, D::Y, {0, 0.25f, 0}, 12.0f, pelvis);
  Transform* s = &spine->GetTransform();
  part("Head", s, {0, 1.7f, 0}, 0.12f, 0.3f, D::Y, {0, 0.14f, 0}, 4.0f, spine);
  Rigidbody* lua = part("LeftUpperArm", s, {-0.25f, 1.6f, 0}, 0.06f, 0.3f, D::X, {-0.15f, 0, 0}, 2.0f, spine);
  part("LeftLowerArm", &lua->GetTransform(), {-0.55f, 1.6f, 0}, 0.05f, 0.3f, D::X, {-0.15f, 0, 0}, 1.5f, lua);
  Rigidbody* rua = part("RightUpperArm", s, {0.25f, 1.6f, 0}, 0.06f, 0.3f, D::X, {0.15f, 0, 0}, 2.0f, spine);
  part("RightLowerArm", &rua->GetTransform(), {0.55f, 1.6f, 0}, 0.05f, 0.3f, D::X, {0.15f, 0, 0}, 1.5f, rua);
  Rigidbody* lul = part("LeftUpperLeg", p, {-0.12f, 0.9f, 0}, 0.08f, 0.45f, D::Y, {0, -0.22f, 0}, 6.0f, pelvis);
  part("LeftLowerLeg", &lul->GetTransform(), {-0.12f, 0.45f, 0}, 0.06f, 0.45f, D::Y, {0, -0.22f, 0}, 4.0f, lul);
  Rigidbody* rul = part("RightUpperLeg", p, {0.12f, 0.9f, 0}, 0.08f, 0.45f, D::Y, {0, -0.22f, 0}, 6.0f, pelvis);
  part("RightLowerLeg", &rul->GetTransform(), {0.12f, 0.45f, 0}, 0.06f, 0.45f, D::Y, {0, -0.22f, 0}, 4.0f, rul);
  return r;
}

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(RagdollTest, ADroppedRagdollSettlesOnTheGroundWithoutExploding) {
  struct Case {
    const char* how;
    float dropHeight;
    glm::vec3 push;  // given to the spine just after the drop
  };
  const Case cases[] = {
      {"falls forward", 1.0f, {0, 0, 2.5f}},
      {"falls sideways twisting", 1.0f, {2.5f, 0, 1.0f}},
      {"crumples from higher up", 2.5f, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    PhysicsTestScene t;
    t.Ground();
    Ragdoll r = BuildRagdoll(t, {0, c.dropHeight, 0});
    ASSERT_EQ(r.bodies.size(), 11u);
    t.engine.Frame(1.0f / 60);
    r.bodies[1]->AddForce(c.push, ForceMode::VelocityChange);

    float highest = 0.0f;
    for (int frame = 0; frame < 6 * 60; ++frame) {
      t.engine.Frame(1.0f / 60);
      for (Rigidbody* rb : r.bodies) {
        const glm::vec3 p = rb->GetTransform().Position();
        ASSERT_TRUE(Finite(p) && Finite(rb->Velocity()) && Finite(rb->AngularVelocity()))
            << rb->GetSceneObject().Name();
        highest = std::max(highest, p.y);
      }
    }
    EXPECT_LT(highest, c.dropHeight + 2.0f);  // nothing was flung up
    for (Rigidbody* rb : r.bodies) {
      const glm::vec3 p = rb->GetTransform().Position();
      EXPECT_GT(p.y, -0.05f) << rb->GetSceneObject().Name();  // nothing fell through the ground
      EXPECT_LT(glm::length(glm::vec2(p.x, p.z)), 4.0f) << rb->GetSceneObject().Name();
      EXPECT_LT(glm::length(rb->Velocity()), 0.05f) << rb->GetSceneObject().Name();
      EXPECT_LT(glm::length(rb->AngularVelocity()), 0.2f) << rb->GetSceneObject().Name();
    }
    // The joints kept the limbs together: each anchor still sits where it was on its connected body.
    for (size_t i = 0; i < r.joints.size(); ++i) {
      CharacterJoint* j = r.joints[i];
      EXPECT_TRUE(j->IsHolding());
      const glm::vec3 onConnected = j->ConnectedBody()->GetTransform().TransformPoint(r.anchorsOnConnected[i]);
      EXPECT_LT(glm::distance(j->WorldAnchor(), onConnected), 0.03f) << j->GetSceneObject().Name();
    }
    // The body lies on the ground.
    EXPECT_LT(r.bodies[1]->GetTransform().Position().y, 0.6f);
  }
}

TEST(RagdollTest, ALimbAtRestStaysWhereItLiesWhenTheBodyAboveItInTheHierarchyMoves) {
  // A torn limb keeps its place in the hierarchy under the torso it left; once asleep on the
  // floor it must neither be carried along by the torso nor woken by it.
  PhysicsTestScene t;
  t.Ground();
  SceneObject* torso = t.Box("Torso", {0, 0.25f, 0}, {0.5f, 0.5f, 0.5f});
  auto* torsoBody = torso->AddComponent<Rigidbody>();
  SceneObject* limb = t.Box("Limb", {3, 0.1f, 0}, {0.6f, 0.2f, 0.2f}, 0, &torso->GetTransform());
  auto* limbBody = limb->AddComponent<Rigidbody>();
  t.Run(4.0f);
  ASSERT_TRUE(limbBody->IsSleeping());
  const glm::vec3 lying = limb->GetTransform().Position();

  torsoBody->AddForce({0, 0, 3}, ForceMode::VelocityChange);  // the torso slides away
  t.Run(0.5f);
  EXPECT_GT(torso->GetTransform().Position().z, 0.3f);
  EXPECT_LT(glm::distance(limb->GetTransform().Position(), lying), 1e-4f);
  EXPECT_TRUE(limbBody->IsSleeping());
}

}  // namespace
}  // namespace engine::physics
