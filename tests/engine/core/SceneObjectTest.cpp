#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "engine/core/Engine.h"

using namespace engine;

namespace {
struct Base : Component {};
struct Derived : Base {};
struct Other : Component {};

::testing::AssertionResult Near(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
  if (glm::all(glm::epsilonEqual(a, b, eps))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

struct SceneFixture : ::testing::Test {
  Engine engine;
  Scene* scene = &engine.Scenes().CreateScene("t");
};
}  // namespace

TEST_F(SceneFixture, DestroyedEqualsNone) {
  auto* obj = SceneObject::Create("A");
  auto* c = obj->AddComponent<Other>();
  Ref<Other> ref(c);
  Ref<Transform> t(&obj->GetTransform());
  Ref<Other> none;
  EXPECT_TRUE(ref);
  EXPECT_FALSE(ref == none);
  engine.Destroy(c);
  EXPECT_FALSE(ref);
  EXPECT_TRUE(ref == none);
  EXPECT_TRUE(ref == nullptr);
  EXPECT_TRUE(t);  // the object lives on
  engine.Frame(0.01f);
  EXPECT_EQ(ref.Get(), nullptr);  // freed; still none, never dangling
  engine.Destroy(obj);
  EXPECT_FALSE(t);
  EXPECT_EQ(obj->GetComponent<Other>(), nullptr);
}

TEST_F(SceneFixture, QueriesWalkHierarchyOrder) {
  // root: Other, Derived
  //   a (inactive): Derived
  //   b: Base
  //     c: Derived
  auto* root = SceneObject::Create("root");
  root->AddComponent<Other>();
  auto* rootDerived = root->AddComponent<Derived>();
  auto* a = SceneObject::Create("a", &root->GetTransform());
  auto* aDerived = a->AddComponent<Derived>();
  a->SetActive(false);
  auto* b = SceneObject::Create("b", &root->GetTransform());
  auto* bBase = b->AddComponent<Base>();
  auto* c = SceneObject::Create("c", &b->GetTransform());
  auto* cDerived = c->AddComponent<Derived>();

  EXPECT_EQ(root->GetComponent<Base>(), rootDerived);  // derived types match
  EXPECT_EQ(root->GetComponentExact<Base>(), nullptr);
  EXPECT_EQ(b->GetComponentExact<Base>(), bBase);
  EXPECT_EQ(root->GetComponentsInChildren<Base>(), (std::vector<Base*>{rootDerived, bBase, cDerived}));
  EXPECT_EQ(root->GetComponentsInChildren<Base>(true), (std::vector<Base*>{rootDerived, aDerived, bBase, cDerived}));
  EXPECT_EQ(a->GetComponentInChildren<Derived>(), nullptr);
  EXPECT_EQ(a->GetComponentInChildren<Derived>(true), aDerived);
  EXPECT_EQ(c->GetComponentInParent<Other>(), root->GetComponent<Other>());

  auto* second = SceneObject::Create("second");
  auto* secondDerived = second->AddComponent<Derived>();
  EXPECT_EQ(scene->FindAll<Derived>(), (std::vector<Derived*>{rootDerived, cDerived, secondDerived}));
  EXPECT_EQ(scene->Find("root/b/c"), c);
  EXPECT_EQ(root->GetTransform().Find("b/c"), &c->GetTransform());
  EXPECT_EQ(root->GetTransform().Find("b/x"), nullptr);
}

TEST_F(SceneFixture, ReparentingKeepsWorldPoseOrLocalPose) {
  auto* parent = SceneObject::Create("parent");
  parent->GetTransform().SetPosition({10, 0, 0});
  parent->GetTransform().SetEulerAngles({0, 90, 0});
  parent->GetTransform().SetLocalScale({2, 2, 2});
  auto* child = SceneObject::Create("child");
  child->GetTransform().SetPosition({1, 2, 3});
  child->GetTransform().SetEulerAngles({0, 45, 0});

  child->GetTransform().SetParent(&parent->GetTransform(), true);
  EXPECT_TRUE(Near(child->GetTransform().Position(), {1, 2, 3}));
  EXPECT_NEAR(child->GetTransform().EulerAngles().y, 45.0f, 1e-3f);
  EXPECT_TRUE(Near(child->GetTransform().LossyScale(), {1, 1, 1}));
  EXPECT_EQ(scene->Roots().size(), 1u);

  child->GetTransform().SetParent(nullptr, false);
  EXPECT_EQ(scene->Roots().size(), 2u);
  glm::vec3 local = child->GetTransform().LocalPosition();
  EXPECT_TRUE(Near(child->GetTransform().Position(), local));

  child->GetTransform().SetParent(&parent->GetTransform(), false);
  EXPECT_TRUE(Near(child->GetTransform().Position(), parent->GetTransform().TransformPoint(local)));
}

// A chain moved again and again between reads (as the IK does, bone after bone): every read
// sees the last move of any ancestor, a version read moves on with the next one, and a child
// added meanwhile follows its parent's next move.
TEST_F(SceneFixture, CachedWorldPosesAndVersionsFollowEveryMoveOfAnAncestor) {
  auto* root = SceneObject::Create("root");
  auto* mid = SceneObject::Create("mid", &root->GetTransform());
  auto* leaf = SceneObject::Create("leaf", &mid->GetTransform());
  Transform& r = root->GetTransform();
  Transform& m = mid->GetTransform();
  Transform& l = leaf->GetTransform();
  m.SetLocalPosition({0, 1, 0});
  l.SetLocalPosition({0, 0, 1});
  EXPECT_TRUE(Near(l.Position(), {0, 1, 1}));

  // Moved twice without a read in between, then read: the second move counts.
  r.SetLocalPosition({5, 0, 0});
  m.SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
  r.SetLocalPosition({7, 0, 0});
  EXPECT_TRUE(Near(l.Position(), {8, 1, 0}));
  EXPECT_TRUE(Near(l.Rotation() * glm::vec3(0, 0, 1), {1, 0, 0}));

  // A version read, then a move of the root while the middle is still dirty: the version moves.
  r.SetLocalPosition({1, 0, 0});
  m.SetLocalRotation(glm::quat(1, 0, 0, 0));
  const unsigned seen = l.Version();
  r.SetLocalPosition({2, 0, 0});
  EXPECT_NE(l.Version(), seen);
  EXPECT_TRUE(Near(l.Position(), {2, 1, 1}));

  // Turns and scales of the root reach the cached rotation and lossy scale; a move alone keeps them.
  r.SetLocalRotation(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)));
  EXPECT_TRUE(Near(l.Rotation() * glm::vec3(0, 0, 1), {0, 0, -1}));
  r.SetLocalScale({2, 2, 2});
  EXPECT_TRUE(Near(l.LossyScale(), {2, 2, 2}));
  r.SetLocalPosition({0, 0, 0});
  EXPECT_TRUE(Near(l.Rotation() * glm::vec3(0, 0, 1), {0, 0, -1}));
  EXPECT_TRUE(Near(l.LossyScale(), {2, 2, 2}));
  EXPECT_TRUE(Near(l.Position(), {0, 2, -2}));

  // A child made under a subtree that is dirty and unread since its last moves follows the next.
  r.SetLocalScale({1, 1, 1});
  r.SetLocalRotation(glm::quat(1, 0, 0, 0));
  Transform& late = SceneObject::Create("late", &l)->GetTransform();
  const unsigned born = late.Version();
  EXPECT_TRUE(Near(late.Rotation() * glm::vec3(0, 0, 1), {0, 0, 1}));
  r.SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
  EXPECT_NE(late.Version(), born);
  EXPECT_TRUE(Near(late.Rotation() * glm::vec3(0, 0, 1), {1, 0, 0}));
  EXPECT_TRUE(Near(late.Position(), {1, 1, 0}));
}

TEST_F(SceneFixture, PointAndDirectionTransformsRoundTrip) {
  auto* parent = SceneObject::Create("p");
  parent->GetTransform().SetPosition({0, 1, 0});
  parent->GetTransform().SetEulerAngles({30, 60, 10});
  parent->GetTransform().SetLocalScale({1, 3, 1});
  auto* t = &SceneObject::Create("c", &parent->GetTransform())->GetTransform();
  t->SetLocalPosition({1, 0, 0});
  glm::vec3 p{0.3f, -2.0f, 5.0f};
  EXPECT_TRUE(Near(t->InverseTransformPoint(t->TransformPoint(p)), p));
  EXPECT_TRUE(Near(t->InverseTransformDirection(t->TransformDirection(p)), p));
  EXPECT_TRUE(Near(t->InverseTransformVector(t->TransformVector(p)), p));
  EXPECT_NEAR(glm::length(t->TransformDirection({0, 0, 1})), 1.0f, 1e-5f);

  // Identity axes: +z forward, +x right, +y up; a yaw of 90 degrees turns forward to +x.
  auto* y = &SceneObject::Create("yaw")->GetTransform();
  y->SetEulerAngles({0, 90, 0});
  EXPECT_TRUE(Near(y->Forward(), {1, 0, 0}));
  EXPECT_TRUE(Near(y->Right(), {0, 0, -1}));
}

TEST_F(SceneFixture, EulerAnglesRoundTrip) {
  for (glm::vec3 e : {glm::vec3(10, 20, 30), glm::vec3(0, 270, 0), glm::vec3(350, 5, 180), glm::vec3(45, 0, 90)}) {
    glm::vec3 back = QuatToEuler(EulerToQuat(e));
    glm::quat a = EulerToQuat(e), b = EulerToQuat(back);
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f) << e.x << " " << e.y << " " << e.z;
  }
}

TEST_F(SceneFixture, RotateAroundMovesAndTurns) {
  auto* t = &SceneObject::Create("t")->GetTransform();
  t->SetPosition({1, 0, 0});
  t->RotateAround({0, 0, 0}, {0, 1, 0}, 90);
  EXPECT_TRUE(Near(t->Position(), {0, 0, -1}));
  EXPECT_TRUE(Near(t->Forward(), {1, 0, 0}));
  t->LookAt({0, 0, 5});
  EXPECT_TRUE(Near(t->Forward(), {0, 0, 1}));
}

TEST_F(SceneFixture, ActiveInHierarchyFollowsAncestors) {
  auto* a = SceneObject::Create("a");
  auto* b = SceneObject::Create("b", &a->GetTransform());
  a->SetActive(false);
  EXPECT_TRUE(b->ActiveSelf());
  EXPECT_FALSE(b->ActiveInHierarchy());
  a->SetActive(true);
  EXPECT_TRUE(b->ActiveInHierarchy());
  b->GetTransform().SetSiblingIndex(0);
  EXPECT_EQ(b->GetTransform().GetSiblingIndex(), 0);
}

// The scene's kind lists: creation order, inactive objects included, derived kinds included,
// destroyed components gone at once, a component that moves scenes listed in its new one.
TEST_F(SceneFixture, KindListsFollowTheComponentsLives) {
  auto list = [](Scene& s) {
    std::vector<std::string> names;
    for (Base* b : s.ComponentsOfKind<Base>()) names.push_back(b->Name());
    return names;
  };
  auto* a = SceneObject::Create("A");
  auto* b = SceneObject::Create("B");
  auto* child = SceneObject::Create("Child", &a->GetTransform());
  b->AddComponent<Derived>();
  a->AddComponent<Base>();
  a->AddComponent<Other>();
  EXPECT_EQ(list(*scene), (std::vector<std::string>{"B", "A"}));  // asked first: built from the tree
  child->AddComponent<Base>();
  child->SetActive(false);
  EXPECT_EQ(list(*scene), (std::vector<std::string>{"B", "A", "Child"}));  // kept: creation order, inactive too
  engine.Destroy(a->GetComponent<Base>());
  EXPECT_EQ(list(*scene), (std::vector<std::string>{"B", "Child"}));
  engine.Frame(0.01f);
  EXPECT_EQ(list(*scene), (std::vector<std::string>{"B", "Child"}));

  Scene& other = engine.Scenes().CreateScene("other");
  auto* root = SceneObject::Create("Root", nullptr, &other);
  b->SetParent(root);
  EXPECT_EQ(list(*scene), (std::vector<std::string>{"Child"}));
  EXPECT_EQ(list(other), (std::vector<std::string>{"B"}));
  EXPECT_EQ(other.ComponentsOfKind<Other>().First(), nullptr);
  EXPECT_EQ(scene->ComponentsOfKind<Other>().First(), a->GetComponent<Other>());
}
