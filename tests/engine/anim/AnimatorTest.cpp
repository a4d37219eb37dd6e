/*
 * Drives the animator through a real engine and reads bone transforms back to check parameters,
 * two-pose blends and idle sway. Each test builds its own Engine and scene and adds an Animator;
 * where bones are involved, a change shows on them only after the next engine.Frame. The last test
 * builds an animator from scene text instead and checks that a bad field refuses the whole object
 * and is named by its path.
 */
#include "engine/anim/Animator.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/anim/RegisterKinds.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/data/SceneFile.h"

namespace engine::anim {
namespace {

// Sixty of these steps make one second, so 120 frames cover the 2 s sway period used below.
constexpr float kDt = 1.0f / 60.0f;

// Known FNV-1a values: the ids must never change between runs or builds.
static_assert(Animator::StringToHash("") == static_cast<int>(0x811c9dc5u));
// One round of the hash: 0x811c9dc5 xor 0x61 ('a'), times the prime 0x01000193, keeping the low 32
// bits. The top bit is set, so the id is a negative int; a sign test can't tell good ids from bad.
static_assert(Animator::StringToHash("a") == static_cast<int>(0xe40c292cu));
static_assert(Animator::StringToHash("foobar") == static_cast<int>(0xbf9cf968u));

// A rope head's cuff: an animator on the cuff with two jaw bones.
struct Cuff {
  explicit Cuff(Scene& scene) {
    root = SceneObject::Create("Cuff", nullptr, &scene);
    upper = SceneObject::Create("Upper", &root->GetTransform(), &scene);
    lower = SceneObject::Create("Lower", &root->GetTransform(), &scene);
    animator = root->AddComponent<Animator>();
    // The parameter name is left at its default, which the blend test finds declared as "Blend".
    PoseBlend u;
    u.Bone = &upper->GetTransform();
    u.PositionA = {0, 0.2f, 0};
    u.RotationA = glm::angleAxis(glm::radians(-40.0f), glm::vec3(1, 0, 0));
    u.PositionB = {0, 0.1f, 0};
    u.RotationB = glm::quat(1, 0, 0, 0);
    // ScaleA keeps its default. The halfway check expects 0.75 for y, which holds only if that
    // default is 1.
    u.ScaleB = {1, 0.5f, 1};
    // Copying keeps both rotations and the scale, so the lower jaw differs from the upper only in
    // its bone and its mirrored positions.
    PoseBlend l = u;
    l.Bone = &lower->GetTransform();
    l.PositionA = {0, -0.2f, 0};
    l.PositionB = {0, -0.1f, 0};
    // The list takes copies, so both blends must be complete here; later edits to u or l would not
    // reach the animator.
    animator->Blends = {u, l};
  }
  // Plain pointers that Cuff never deletes. They are usable only while the engine behind the scene
  // lives, so declare the Engine before the Cuff.
  SceneObject* root;
  SceneObject* upper;
  SceneObject* lower;
  Animator* animator;
};

TEST(AnimatorTest, ParameterIdsAreStableAndNamesAndIdsMeetTheSameValue) {
  static const int Blend = Animator::StringToHash("Blend");
  // Joining the pieces at run time gives a separate string, which shows that the id depends on the
  // characters and not on where they are stored.
  EXPECT_EQ(Blend, Animator::StringToHash(std::string("Bl") + "end"));
  EXPECT_NE(Blend, Animator::StringToHash("blend"));

  Engine engine;
  auto& scene = engine.Scenes().CreateScene("t");
  auto* a = SceneObject::Create("A", nullptr, &scene)->AddComponent<Animator>();
  a->AddParameter("Blend", AnimatorParameterType::Float, 0.25f);
  // A default for an Int parameter is rounded, not cut off: 2.6 reads back as 3 below.
  a->AddParameter("Count", AnimatorParameterType::Int, 2.6f);
  a->AddParameter("Open", AnimatorParameterType::Bool);
  a->AddParameter("Tap", AnimatorParameterType::Trigger);
  EXPECT_FLOAT_EQ(a->GetFloat("Blend"), 0.25f);
  // Written by id and read by name, which must reach the same stored value.
  a->SetFloat(Blend, 0.75f);
  EXPECT_FLOAT_EQ(a->GetFloat("Blend"), 0.75f);
  EXPECT_EQ(a->GetInteger("Count"), 3);
  a->SetBool("Open", true);
  EXPECT_TRUE(a->GetBool(Animator::StringToHash("Open")));
  a->SetTrigger("Tap");
  // Consuming returns the set trigger and clears it in one call, so the read that follows must
  // find it unset.
  EXPECT_TRUE(a->ConsumeTrigger(Animator::StringToHash("Tap")));
  EXPECT_FALSE(a->GetTrigger(Animator::StringToHash("Tap")));
}

TEST(AnimatorTest, WritingAMissingOrMistypedParameterWarnsOnceAndChangesNothing) {
  Engine engine;
  auto& scene = engine.Scenes().CreateScene("t");
  auto* a = SceneObject::Create("Cuff", nullptr, &scene)->AddComponent<Animator>();
  a->AddParameter("Open", AnimatorParameterType::Bool);
  LogCapture log;
  a->SetFloat("Missing", 1.0f);
  a->SetFloat("Missing", 2.0f);
  a->SetFloat("Open", 1.0f);
  a->SetFloat("Open", 1.0f);
  // Four refused writes give two warnings, one for each name. The count is taken before the reads
  // below, so it covers writes only.
  EXPECT_EQ(log.Count(LogLevel::Warning), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "'Cuff'"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Open\", which is a Bool parameter"));
  // Reading an undeclared float gives 0, which also shows that the refused writes did not create
  // it.
  EXPECT_FLOAT_EQ(a->GetFloat("Missing"), 0.0f);
  EXPECT_FALSE(a->GetBool("Open"));
}

TEST(AnimatorTest, BlendParameterMovesTheBonesBetweenTheirTwoPoses) {
  Engine engine;
  auto& scene = engine.Scenes().CreateScene("t");
  Cuff cuff(scene);
  static const int Blend = Animator::StringToHash("Blend");
  ASSERT_TRUE(cuff.animator->HasParameter(Blend));  // declared by the blend itself

  engine.Frame(kDt);
  Transform& upper = cuff.upper->GetTransform();
  EXPECT_NEAR(upper.LocalPosition().y, 0.2f, 1e-6f);  // 0: open
  // glm::angle gives the size of the turn without its direction, so the -40 degree pose reads as
  // 40.
  EXPECT_NEAR(glm::degrees(glm::angle(upper.LocalRotation())), 40.0f, 1e-3f);

  cuff.animator->SetFloat(Blend, 0.5f);
  engine.Frame(kDt);
  // Halfway between the poses: 0.2 + (0.1 - 0.2) * 0.5 = 0.15. In the same way the turn goes from
  // 40 to 20 degrees and the y scale from 1 to 0.75.
  EXPECT_NEAR(upper.LocalPosition().y, 0.15f, 1e-6f);
  EXPECT_NEAR(glm::degrees(glm::angle(upper.LocalRotation())), 20.0f, 1e-3f);
  EXPECT_NEAR(upper.LocalScale().y, 0.75f, 1e-6f);
  EXPECT_NEAR(cuff.lower->GetTransform().LocalPosition().y, -0.15f, 1e-6f);

  cuff.animator->SetFloat(Blend, 3.0f);  // held to the closed pose
  engine.Frame(kDt);
  EXPECT_NEAR(upper.LocalPosition().y, 0.1f, 1e-6f);
  EXPECT_NEAR(glm::angle(upper.LocalRotation()), 0.0f, 1e-3f);

  // Switched off, the animator leaves the bones where they are; switched on, it resumes.
  cuff.animator->SetEnabled(false);
  // The value is stored even while the animator is off. The bone stays at 0.1 for this frame and
  // goes to 0.2 on the first frame after switching on.
  cuff.animator->SetFloat(Blend, 0.0f);
  engine.Frame(kDt);
  EXPECT_NEAR(upper.LocalPosition().y, 0.1f, 1e-6f);
  cuff.animator->SetEnabled(true);
  engine.Frame(kDt);
  EXPECT_NEAR(upper.LocalPosition().y, 0.2f, 1e-6f);

  // A deactivated object's animator stops as well.
  cuff.animator->SetFloat(Blend, 1.0f);
  // The pending value 1 would pull the bone to 0.1 if the animator still ran, so staying at 0.2
  // proves that it stopped.
  cuff.root->SetActive(false);
  engine.Frame(kDt);
  EXPECT_NEAR(upper.LocalPosition().y, 0.2f, 1e-6f);
}

TEST(AnimatorTest, IdleMotionSwaysGentlyAroundTheRestPoseWhileEnabled) {
  Engine engine;
  auto& scene = engine.Scenes().CreateScene("t");
  auto* character = SceneObject::Create("Character", nullptr, &scene);
  auto* spine = SceneObject::Create("Spine", &character->GetTransform(), &scene);
  // Gives the spine a rest position away from the origin, so the sway must be added to y = 1 and
  // not replace it.
  spine->GetTransform().SetLocalPosition({0, 1, 0});
  auto* animator = character->AddComponent<Animator>();
  IdleMotion sway;
  sway.Bone = &spine->GetTransform();
  sway.Axis = {0, 0, 1};
  sway.Angle = 2.0f;
  sway.Offset = {0, 0.01f, 0};
  sway.Period = 2.0f;
  animator->Idle = {sway};

  float maxAngle = 0.0f, maxOffset = 0.0f;
  // Covers one whole period, so the extremes are collected on the way; the last frame alone would
  // show only the rest pose.
  for (int i = 0; i < 120; ++i) {
    engine.Frame(kDt);
    maxAngle = std::max(maxAngle, glm::degrees(glm::angle(spine->GetTransform().LocalRotation())));
    maxOffset = std::max(maxOffset, std::abs(spine->GetTransform().LocalPosition().y - 1.0f));
  }
  EXPECT_NEAR(maxAngle, 2.0f, 0.01f);
  EXPECT_NEAR(maxOffset, 0.01f, 1e-4f);
  // A whole period later it is back at the rest pose (t = 2 s).
  EXPECT_NEAR(glm::angle(spine->GetTransform().LocalRotation()), 0.0f, 1e-3f);

  // An eighth of the period leaves the bone visibly off its rest pose. Otherwise holding still
  // could not be told from returning to rest.
  engine.Frame(0.25f);
  glm::quat held = spine->GetTransform().LocalRotation();
  EXPECT_GT(glm::angle(held), 0.01f);
  animator->SetEnabled(false);
  engine.Frame(0.25f);
  // Exact equality is meant: a disabled animator neither moves the bone nor resets it.
  EXPECT_EQ(spine->GetTransform().LocalRotation(), held);
}

TEST(AnimatorTest, AuthoredInASceneFile) {
  Engine engine;
  // Must come before the text is read, because the "Animator" kind is looked up by name.
  RegisterKinds();
  auto& scene = engine.Scenes().CreateScene("t");
  (void)scene;
  std::string error;
  // The references name children that appear later in the text, so they can be resolved only once
  // the children exist. RotationB is given in degrees about x, y and z.
  SceneObject* cuff = data::InstantiateText(R"({"id": "cuff", "name": "Cuff", "components": [
      {"kind": "Animator",
       "Parameters": [{"Name": "Blend", "Type": "Float", "Default": 1}, {"Name": "Shut", "Type": "Bool"}],
       "Blends": [{"Bone": {"$ref": "cuff/Jaw"}, "PositionA": [0, 1, 0], "PositionB": [0, 3, 0],
                   "RotationB": [0, 90, 0]}],
       "Idle": [{"Bone": {"$ref": "cuff/Tail"}, "Angle": 3, "Period": 4}]}],
     "children": [{"name": "Jaw"}, {"name": "Tail"}]})",
                                            nullptr, &error);
  ASSERT_NE(cuff, nullptr) << error;
  engine.Frame(kDt);
  Transform* jaw = cuff->GetTransform().Find("Jaw");
  ASSERT_NE(jaw, nullptr);
  EXPECT_NEAR(jaw->LocalPosition().y, 3.0f, 1e-5f);  // "Blend" starts at 1
  EXPECT_NEAR(jaw->LocalEulerAngles().y, 90.0f, 1e-3f);
  auto* animator = cuff->GetComponent<Animator>();
  // "Blend" is both declared in the text and used by the blend, yet counts once; with "Shut" that
  // makes two.
  EXPECT_EQ(animator->ParameterCount(), 2u);
  // One frame of a 4 s period turns the tail by far less than a degree, so the check asks only for
  // some movement.
  EXPECT_GT(glm::angle(cuff->GetTransform().Find("Tail")->LocalRotation()), 0.0f);

  struct Bad {
    // Pasted into the component after its kind, so each entry must be a complete key and value.
    const char* fields;
    const char* where;
  } bad[] = {
      {R"("Idle": [{"Period": 0}])", "/Idle/0/Period"},
      {R"("Parameters": [{"Name": "X", "Type": "Vector"}])", "/Parameters/0/Type"},
      {R"("Blends": [{"Bone": null, "Wobble": 1}])", "/Blends/0/Wobble"},
      {R"("Parameters": [{"Type": "Float"}])", "/Parameters/0/Name"},
  };
  LogCapture log;
  for (auto& b : bad) {
    SCOPED_TRACE(b.where);
    std::string text = std::string(R"({"name": "A", "components": [{"kind": "Animator", )") + b.fields + "}]}";
    std::string message;
    EXPECT_EQ(data::InstantiateText(text, nullptr, &message), nullptr);
    // The refusal alone could have another cause. The path shows that the intended field was at
    // fault.
    EXPECT_NE(message.find(b.where), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace engine::anim
