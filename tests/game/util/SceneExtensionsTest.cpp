/*
 * Checks the scene helpers on small hierarchies built in a live engine: finding or adding
 * components, moving and destroying children, editing positions, scales and rotations, measuring
 * distances and turning towards a point. The tests build their objects through the fixture's Make,
 * call a helper and read the result back from the object or its transform. Much of this pins down
 * whether a helper works in world or local space, which parents with an offset or a scale bring
 * out. Only the destruction test runs a frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "game/util/ComponentExtensionMethods.h"
#include "game/util/ExtensionMethods.h"
#include "game/util/LookAtMyTarget.h"
#include "game/util/SceneObjectExtensionMethods.h"
#include "game/util/VectorExtensionMethods.h"

using namespace game::util;
using engine::SceneObject;
using engine::Transform;

namespace {

class Marker : public engine::Component {};
class Other : public engine::Component {};

void ExpectNear(const glm::vec3& a, const glm::vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class SceneExtensions : public ::testing::Test {
 protected:
  SceneExtensions() { engine.Scenes().CreateScene("t"); }
  // p is a world position even under a parent, since it is set after parenting: (3, 4, 5) under a
  // parent at (1, 0, 0) with scale 2 becomes local (1, 2, 2.5).
  SceneObject* Make(const char* name, glm::vec3 p, SceneObject* parent = nullptr) {
    auto* o = SceneObject::Create(name, parent ? &parent->GetTransform() : nullptr);
    o->GetTransform().SetPosition(p);
    return o;
  }
  engine::Engine engine;
};

}  // namespace

TEST_F(SceneExtensions, GetOrAddAndHasComponent) {
  auto* o = Make("o", {0, 0, 0});
  EXPECT_FALSE(SceneObjectExtensionMethods::HasComponent<Marker>(*o));
  Marker* added = SceneObjectExtensionMethods::GetOrAddComponent<Marker>(*o);
  EXPECT_EQ(SceneObjectExtensionMethods::GetOrAddComponent<Marker>(*o), added);
  EXPECT_TRUE(SceneObjectExtensionMethods::HasComponent<Marker>(*o));

  Other* other = ComponentExtensionMethods::AddComponent<Other>(*added);
  EXPECT_EQ(&other->GetSceneObject(), o);
  EXPECT_EQ(ComponentExtensionMethods::GetOrAddComponent<Other>(*added), other);
  EXPECT_TRUE(ComponentExtensionMethods::HasComponent<Other>(*added));
  EXPECT_EQ(o->GetComponents<engine::Component>().size(), 2u);
}

TEST_F(SceneExtensions, DestroyAndMoveChildren) {
  auto* a = Make("a", {0, 0, 0});
  auto* b = Make("b", {10, 0, 0});
  auto* c1 = Make("c1", {1, 1, 1}, a);
  auto* c2 = Make("c2", {2, 2, 2}, a);
  auto* c3 = Make("c3", {3, 3, 3}, a);

  SceneObjectExtensionMethods::MoveChildrens(*a, *b);
  EXPECT_TRUE(a->Children().empty());
  ASSERT_EQ(b->Children().size(), 3u);
  EXPECT_EQ(b->Children()[0].get(), c1);
  EXPECT_EQ(b->Children()[2].get(), c3);
  ExpectNear(c2->GetTransform().Position(), {2, 2, 2});  // world poses stay

  // Refs can be tested after their objects are destroyed, where the raw pointers c1 and c3 could
  // not. They read empty as soon as the call returns, while the child list is checked only after a
  // frame.
  engine::Ref<SceneObject> r1(c1), r3(c3);
  SceneObjectExtensionMethods::DestroyChildrens(*b);
  EXPECT_FALSE(r1);
  EXPECT_FALSE(r3);
  engine.Frame(1.0f / 60);
  EXPECT_TRUE(b->Children().empty());
  EXPECT_FALSE(b->IsDestroyed());
}

TEST_F(SceneExtensions, TransformPositionsScalesAndResets) {
  auto* parent = Make("p", {1, 0, 0});
  parent->GetTransform().SetLocalScale({2, 2, 2});
  Transform& t = Make("t", {3, 4, 5}, parent)->GetTransform();

  ExtensionMethods::AddX(t, 1);
  ExtensionMethods::AddY(t, 1);
  ExtensionMethods::AddZ(t, -1);
  // The steps are in world units; taken as local ones, the parent's scale would have doubled them.
  ExpectNear(t.Position(), {4, 5, 4});
  ExtensionMethods::SetPositionY(t, 0);
  ExpectNear(t.Position(), {4, 0, 4});
  ExtensionMethods::SetLocalPositionX(t, 0.5f);  // local units are halved by the parent's scale
  ExpectNear(t.Position(), {2, 0, 4});
  ExtensionMethods::SetScaleZ(t, 3);
  EXPECT_EQ(t.LocalScale(), glm::vec3(1, 1, 3));
  ExtensionMethods::SetEulerAnglesY(t, 90);
  ExpectNear(t.Forward(), {1, 0, 0});

  ExpectNear(VectorExtensionMethods::down(t), -t.Up());
  // After the quarter turn about y, local x points to world -z, so left is +z.
  ExpectNear(VectorExtensionMethods::left(t), {0, 0, 1});
  ExpectNear(VectorExtensionMethods::backward(t), {-1, 0, 0});

  // Resets chain and work in world space for position and rotation.
  Transform& same = ExtensionMethods::Reset(t);
  EXPECT_EQ(&same, &t);
  // Zero in the world although the parent sits at (1, 0, 0); the scale below is the local one, so
  // the parent's 2 still applies on top.
  ExpectNear(t.Position(), {0, 0, 0});
  ExpectNear(t.Forward(), {0, 0, 1});
  EXPECT_EQ(t.LocalScale(), glm::vec3(1));
  EXPECT_EQ(&ExtensionMethods::ResetPosRot(ExtensionMethods::ResetScale(t)), &t);
}

TEST_F(SceneExtensions, DistancesAndDirections) {
  Transform& a = Make("a", {0, 0, 0})->GetTransform();
  Transform& b = Make("b", {0, 3, 4})->GetTransform();
  EXPECT_FLOAT_EQ(ExtensionMethods::GetDistanceTo(a, b), 5.0f);
  ExpectNear(ExtensionMethods::GetDirectionTo(a, b), {0, 0.6f, 0.8f});
  ExpectNear(ExtensionMethods::GetDirectionTo(a, glm::vec3(0, 0, -2)), {0, 0, -1});
  // The direction to its own position normalises a zero vector, which gives NaN on all three axes.
  // Callers have to rule out coinciding points first.
  const glm::vec3 self = ExtensionMethods::GetDirectionTo(a, a.Position());
  EXPECT_TRUE(std::isnan(self.x) && std::isnan(self.y) && std::isnan(self.z));
}

TEST_F(SceneExtensions, ChildrenPositionsLayersAndAdoption) {
  auto* root = Make("root", {5, 5, 5});
  auto* child = Make("child", {6, 6, 6}, root);
  auto* grandchild = Make("grandchild", {7, 7, 7}, child);

  ExtensionMethods::ResetChildPositions(root->GetTransform());
  ExpectNear(child->GetTransform().Position(), {0, 0, 0});
  ExpectNear(grandchild->GetTransform().Position(), {1, 1, 1});  // carried along, not reset
  ExtensionMethods::ResetChildPositions(root->GetTransform(), true);
  ExpectNear(grandchild->GetTransform().Position(), {0, 0, 0});

  const int ground = engine::Layers::NameToLayer("Ground");
  ExtensionMethods::SetChildLayers(root->GetTransform(), "Ground");
  EXPECT_EQ(child->Layer(), ground);
  EXPECT_EQ(grandchild->Layer(), 0);
  EXPECT_EQ(root->Layer(), 0);
  ExtensionMethods::SetChildLayers(root->GetTransform(), "Character", true);
  EXPECT_EQ(grandchild->Layer(), engine::Layers::NameToLayer("Character"));
  // The unknown name is rejected before any layer is changed: the child still has the layer from
  // the previous call.
  EXPECT_THROW(ExtensionMethods::SetChildLayers(root->GetTransform(), "NoSuchLayer", true), std::invalid_argument);
  EXPECT_EQ(child->Layer(), engine::Layers::NameToLayer("Character"));

  auto* loose = Make("loose", {1, 2, 3});
  Marker* marker = Make("marked", {4, 5, 6})->AddComponent<Marker>();
  ExtensionMethods::AddChildren(root->GetTransform(), std::vector<SceneObject*>{loose});
  ExtensionMethods::AddChildren(root->GetTransform(), std::vector<Marker*>{marker});
  EXPECT_EQ(loose->Parent(), root);
  EXPECT_EQ(marker->GetSceneObject().Parent(), root);
  // Adoption keeps the world pose, though the new parent sits at (5, 5, 5).
  ExpectNear(loose->GetTransform().Position(), {1, 2, 3});
}

TEST_F(SceneExtensions, LookAtThisBlendsTowardsTheTarget) {
  Transform& t = Make("looker", {0, 0, 0})->GetTransform();
  LookAtMyTarget::LookAtThis(t, {10, 0, 0}, 0.5f);  // half way from +z to +x
  // Half of the 90 degree turn is 45, and sin 45° = cos 45° = √0.5 on x and z.
  ExpectNear(t.Forward(), {std::sqrt(0.5f), 0, std::sqrt(0.5f)});
  LookAtMyTarget::LookAtThis(t, {10, 0, 0}, 1.0f);
  ExpectNear(t.Forward(), {1, 0, 0});
  ExpectNear(t.Up(), {0, 1, 0});
  // With the target at its own position there is no direction, so the rotation from the previous
  // call stays instead of turning into NaN.
  LookAtMyTarget::LookAtThis(t, {0, 0, 0}, 1.0f);  // nothing to look at from here
  ExpectNear(t.Forward(), {1, 0, 0});
}
