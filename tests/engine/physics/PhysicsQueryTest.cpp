#include <gtest/gtest.h>

#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "PhysicsTestScene.h"

namespace engine::physics {
namespace {

using testing::PhysicsTestScene;

class PhysicsQueryTest : public ::testing::Test {
 protected:
  PhysicsTestScene t;
  const int katushka = Layers::NameToLayer("Katushka");
  const int ropeHead = Layers::NameToLayer("RopeHead");
  const unsigned katushkaMask = 1u << katushka;
};

// Along +z from the origin: a rope head at 4, a winch at 8, another winch at 12.
TEST_F(PhysicsQueryTest, SphereCastHitsTheFirstColliderOnTheMaskedLayerOnly) {
  SceneObject* head = t.Ball("Head", {0, 0, 4}, 0.5f, ropeHead);
  SceneObject* near = t.Box("WinchNear", {0, 0, 8}, {1, 1, 1}, katushka);
  t.Box("WinchFar", {0, 0, 12}, {1, 1, 1}, katushka);

  RaycastHit hit;
  ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.2f, {0, 0, 1}, hit, 100.0f, katushkaMask));
  EXPECT_EQ(hit.collider.Get(), near->GetComponent<Collider>());
  EXPECT_FALSE(hit.rigidbody);
  // The sphere's front touches the box's face at z = 7.5.
  EXPECT_NEAR(hit.distance, 7.3f, 1e-3f);
  EXPECT_NEAR(hit.point.z, 7.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);

  ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 1.0f, {0, 0, 1}, hit, 100.0f, 1u << ropeHead));
  EXPECT_EQ(hit.collider.Get(), head->GetComponent<Collider>());
  EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);

  // Too short, pointing away, or masked to layers with nothing on them: no hit.
  EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.2f, {0, 0, 1}, hit, 7.0f, katushkaMask));
  EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.2f, {0, 0, -1}, hit, 100.0f, katushkaMask));
  EXPECT_FALSE(Physics::SphereCast({0, 0, 0}, 0.2f, {0, 0, 1}, hit, 100.0f, 1u << Layers::NameToLayer("UI")));
  // A wide sphere passing beside the winches grazes them; a thin one misses.
  EXPECT_TRUE(Physics::SphereCast({1.2f, 0, 0}, 1.0f, {0, 0, 1}, hit, 100.0f, katushkaMask));
  EXPECT_FALSE(Physics::SphereCast({1.2f, 0, 0}, 0.2f, {0, 0, 1}, hit, 100.0f, katushkaMask));
}

TEST_F(PhysicsQueryTest, CastsIgnoreCollidersTheyStartIn) {
  SceneObject* inside = t.Box("Around", {0, 0, 0}, {2, 2, 2}, katushka);
  SceneObject* beyond = t.Box("Beyond", {0, 0, 6}, {1, 1, 1}, katushka);
  RaycastHit hit;
  ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, hit, 100.0f, katushkaMask));
  EXPECT_EQ(hit.collider.Get(), beyond->GetComponent<Collider>());
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, katushkaMask));
  EXPECT_EQ(hit.collider.Get(), beyond->GetComponent<Collider>());
  EXPECT_NEAR(hit.distance, 5.5f, 1e-3f);

  // A sphere that only pokes into the box at its start ignores it too; one that starts clear
  // of it hits its face.
  ASSERT_TRUE(Physics::SphereCast({0, 0, -1.3f}, 0.5f, {0, 0, 1}, hit, 100.0f, katushkaMask));
  EXPECT_EQ(hit.collider.Get(), beyond->GetComponent<Collider>());
  ASSERT_TRUE(Physics::SphereCast({0, 0, -2.0f}, 0.5f, {0, 0, 1}, hit, 100.0f, katushkaMask));
  EXPECT_EQ(hit.collider.Get(), inside->GetComponent<Collider>());
  EXPECT_NEAR(hit.distance, 0.5f, 1e-3f);
}

TEST_F(PhysicsQueryTest, QueriesSeeMovedCollidersTriggersOnRequestAndBodyChildren) {
  SceneObject* box = t.Box("Box", {0, 0, 5}, {1, 1, 1});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
  box->GetTransform().SetPosition({0, 0, 9});  // moved by hand, no step in between
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_NEAR(hit.distance, 8.5f, 1e-3f);

  box->GetComponent<Collider>()->SetIsTrigger(true);
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, Physics::kAllLayers, QueryTriggerInteraction::Collide));
  box->GetComponent<Collider>()->SetIsTrigger(false);

  // A kinematic body made of two colliders, the second on a child on its own layer: each hit
  // names its own collider and the body.
  SceneObject* body = t.Box("Body", {3, 0, 0}, {1, 1, 1});
  auto* rb = body->AddComponent<Rigidbody>();
  rb->SetIsKinematic(true);
  SceneObject* arm = t.Box("Arm", {3, 2, 0}, {0.5f, 0.5f, 0.5f}, ropeHead, &body->GetTransform());
  ASSERT_TRUE(Physics::Raycast({0, 2, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.collider.Get(), arm->GetComponent<Collider>());
  EXPECT_EQ(hit.rigidbody.Get(), rb);
  EXPECT_NEAR(hit.distance, 2.75f, 1e-3f);
  EXPECT_FALSE(Physics::Raycast({0, 2, 0}, {1, 0, 0}, hit, 100.0f, katushkaMask));
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.collider.Get(), body->GetComponent<Collider>());

  const auto found = Physics::OverlapSphere({3, 1.15f, 0}, 0.7f);
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(Physics::OverlapSphere({3, 1.15f, 0}, 0.7f, 1u << ropeHead).size(), 1u);
  EXPECT_TRUE(Physics::OverlapSphere({-5, 0, 0}, 1.0f).empty());

  // A destroyed collider is gone from queries at once.
  Destroy(arm);
  EXPECT_FALSE(Physics::Raycast({0, 2, 0}, {1, 0, 0}, hit));
}

TEST_F(PhysicsQueryTest, ColliderBoundsFollowScaleRotationAndCenter) {
  SceneObject* box = t.Box("Box", {1, 2, 3}, {2, 1, 1});
  box->GetTransform().SetEulerAngles({0, 90, 0});
  box->GetTransform().SetLocalScale({1, 2, 1});
  Bounds b = box->GetComponent<Collider>()->GetBounds();
  EXPECT_NEAR(b.Size().x, 1.0f, 1e-4f);
  EXPECT_NEAR(b.Size().y, 2.0f, 1e-4f);
  EXPECT_NEAR(b.Size().z, 2.0f, 1e-4f);

  SceneObject* capsule = SceneObject::Create("Capsule", nullptr, &t.scene);
  auto* c = capsule->AddComponent<CapsuleCollider>();
  c->SetRadius(0.25f);
  c->SetHeight(2.0f);
  c->SetDirection(CapsuleDirection::X);
  c->SetCenter({0, 1, 0});
  b = c->GetBounds();
  EXPECT_NEAR(b.min.x, -1.0f, 1e-4f);
  EXPECT_NEAR(b.max.x, 1.0f, 1e-4f);
  EXPECT_NEAR(b.min.y, 0.75f, 1e-4f);
  // The query shape agrees with the bounds: a ray down the x axis meets the cap's tip.
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({-5, 1, 0}, {1, 0, 0}, hit));
  EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
}

}  // namespace
}  // namespace engine::physics
