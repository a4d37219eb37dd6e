/*
 * Loads small JSON scenes and checks that the physics components get the authored values, or that
 * the load fails with an error naming the file and the field. The component kinds have to be
 * registered before any text is loaded, which the fixture does. A loaded scene is only data until
 * it is activated and a frame is run; the first test does both to see the joint take hold.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/data/SceneFile.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RegisterKinds.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace engine::physics {
namespace {

class PhysicsKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKinds();
    RegisterKinds();  // twice is harmless
  }
  Engine engine;
};

// The joint's "$ref" names the "id" of the Body object, not its "name". Direction is authored by
// name but Constraints as a raw number, and 14 must read back as FreezePosition.
constexpr const char* kArm = R"({"name": "Arm", "objects": [
  {"id": "body", "name": "Body", "layer": 8, "position": [0, 2, 0], "components": [
    {"kind": "Rigidbody", "Mass": 4, "Drag": 0.5, "AngularDrag": 1, "UseGravity": false, "IsKinematic": true,
     "Constraints": 14},
    {"kind": "BoxCollider", "Center": [0, 0.5, 0], "Size": [1, 2, 1]}]},
  {"name": "Hand", "position": [0, 0, 0], "components": [
    {"kind": "SphereCollider", "Radius": 0.25, "IsTrigger": true},
    {"kind": "CapsuleCollider", "Radius": 0.1, "Height": 0.6, "Direction": "Z"},
    {"kind": "Rigidbody"},
    {"kind": "CharacterJoint", "ConnectedBody": {"$ref": "body"}, "Anchor": [0, 0.1, 0],
     "LowTwistLimit": -10, "HighTwistLimit": 30, "Swing1Limit": 60, "Swing2Limit": 20}]}]})";

TEST_F(PhysicsKindsTest, SceneFilesAuthorEveryKindAndItsFields) {
  Scene& scene = engine.Scenes().CreateScene("arm");
  std::string error;
  // Everything below dereferences what was loaded, so a failed load has to end the test here and
  // print the loader's message.
  ASSERT_TRUE(data::LoadSceneText(scene, kArm, "arm.json", error)) << error;
  SceneObject* body = scene.Find("Body");
  SceneObject* hand = scene.Find("Hand");
  ASSERT_TRUE(body && hand);
  auto* rb = body->GetComponent<Rigidbody>();
  EXPECT_FLOAT_EQ(rb->Mass(), 4.0f);
  EXPECT_FLOAT_EQ(rb->Drag(), 0.5f);
  EXPECT_FLOAT_EQ(rb->AngularDrag(), 1.0f);
  EXPECT_FALSE(rb->UseGravity());
  EXPECT_TRUE(rb->IsKinematic());
  EXPECT_EQ(rb->Constraints(), RigidbodyConstraints::FreezePosition);
  EXPECT_EQ(body->GetComponent<BoxCollider>()->Size(), glm::vec3(1, 2, 1));
  EXPECT_EQ(body->GetComponent<BoxCollider>()->Center(), glm::vec3(0, 0.5f, 0));
  EXPECT_TRUE(hand->GetComponent<SphereCollider>()->IsTrigger());
  EXPECT_EQ(hand->GetComponent<CapsuleCollider>()->Direction(), CapsuleDirection::Z);
  auto* joint = hand->GetComponent<CharacterJoint>();
  // The file refers to an object, while the joint holds a body: the reference must resolve to the
  // Rigidbody on that object.
  EXPECT_EQ(joint->ConnectedBody().Get(), rb);
  EXPECT_FLOAT_EQ(joint->LowTwistLimit(), -10.0f);
  EXPECT_FLOAT_EQ(joint->Swing1Limit(), 60.0f);

  // Made live, the scene's physics takes hold in the first step.
  engine.ActivateScene(scene);
  engine.Frame(0.02f);
  EXPECT_TRUE(joint->IsHolding());
  // Body and Hand each carry a Rigidbody, and the kinematic one counts too.
  EXPECT_EQ(PhysicsWorld::Of(scene).BodyCount(), 2);
}

TEST_F(PhysicsKindsTest, BadAuthoredValuesAreRejectedWithTheirPlace) {
  struct Case {
    std::string component;
    std::string mentions;
  };
  // Each fragment has one bad value: a zero mass, a negative radius, an unknown direction, an
  // angle out of range and a vector with two numbers instead of three.
  const Case cases[] = {
      {R"({"kind": "Rigidbody", "Mass": 0})", "Mass"},
      {R"({"kind": "SphereCollider", "Radius": -1})", "Radius"},
      {R"({"kind": "CapsuleCollider", "Direction": "W"})", "Direction"},
      {R"({"kind": "CharacterJoint", "Swing1Limit": 200})", "Swing1Limit"},
      {R"({"kind": "BoxCollider", "Size": [1, 2]})", "Size"},
  };
  for (const Case& c : cases) {
    // A new scene for each case keeps anything a refused load may leave behind out of the next
    // one.
    Scene& scene = engine.Scenes().CreateScene("bad");
    std::string error;
    // Wraps the fragment in the smallest scene that can hold it, so the component is the only
    // thing to object to.
    const std::string text = R"({"name": "Bad", "objects": [{"name": "O", "components": [)" + c.component + "]}]}";
    EXPECT_FALSE(data::LoadSceneText(scene, text, "bad.json", error)) << c.component;
    EXPECT_NE(error.find("bad.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace engine::physics
