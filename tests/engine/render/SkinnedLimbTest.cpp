// Limb skins built from their bones: the tube runs along the bones and bends with them, and a
// skin switched off keeps the shape it had (what a torn-off limb's rigid copy draws).

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/data/SceneFile.h"
#include "engine/render/RegisterKinds.h"
#include "engine/render/SkinnedMeshRenderer.h"

using namespace engine;
using namespace engine::render;

namespace {

constexpr float kRadius = 0.05f;

// An arm reaching along -x like the character's left arm, its skin on an unrelated object.
std::string ArmJson(const std::string& bones) {
  return R"({"name": "Figure", "id": "arm", "position": [1, 2, 0], "rotation": [0, 180, 0], "children": [
      {"name": "Upper", "position": [-0.2, 0, 0], "children": [
        {"name": "Lower", "position": [-0.3, 0, 0], "children": [
          {"name": "End", "position": [-0.25, 0, 0]}]}]},
      {"name": "Skin", "position": [3, -1, 2], "components": [
        {"kind": "SkinnedMeshRenderer", "LimbRadius": 0.05, "Bones": )" +
         bones + "}]}]}";
}

float DistanceToSegment(glm::vec3 p, glm::vec3 a, glm::vec3 b) {
  glm::vec3 ab = b - a;
  float t = glm::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
  return glm::distance(p, a + ab * t);
}

// How far the farthest vertex strays from the tube of kRadius around upper -> lower -> end, and
// how far the tube's tip falls short of reaching `kRadius` beyond the end bone.
struct Fit {
  float outside = 0.0f;
  float tipShort = 0.0f;
};

Fit FitToBones(const Mesh& baked, Transform& upper, Transform& lower, Transform& end) {
  glm::vec3 a = upper.Position(), b = lower.Position(), c = end.Position();
  Fit fit;
  float reach = 0.0f;
  glm::vec3 along = glm::normalize(c - b);
  for (glm::vec3 p : baked.positions) {
    float d = std::min(DistanceToSegment(p, a, b), DistanceToSegment(p, b, c));
    fit.outside = std::max(fit.outside, d - kRadius);
    reach = std::max(reach, glm::dot(p - c, along));
  }
  fit.tipShort = kRadius - reach;
  return fit;
}

struct Arm {
  SceneObject* holder = nullptr;
  Transform* upper = nullptr;
  Transform* lower = nullptr;
  Transform* end = nullptr;
  SkinnedMeshRenderer* skin = nullptr;
};

glm::quat Bend(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)); }

const char* kThreeBones = R"([{"$ref": "arm/Upper"}, {"$ref": "arm/Upper/Lower"}, {"$ref": "arm/Upper/Lower/End"}])";

// Built under an inactive holder so the elbow can take its rest bend before the skin wakes.
Arm MakeArm(const std::string& bones = kThreeBones, float restElbow = 0.0f) {
  Arm arm;
  arm.holder = data::InstantiateText(R"({"name": "Holder", "active": false, "children": [)" + ArmJson(bones) + "]}");
  if (!arm.holder) return arm;
  Transform& figure = *arm.holder->GetTransform().Find("Figure");
  arm.upper = figure.Find("Upper");
  arm.lower = figure.Find("Upper/Lower");
  arm.end = figure.Find("Upper/Lower/End");
  arm.lower->SetLocalRotation(Bend(restElbow));
  arm.holder->SetActive(true);
  arm.skin = arm.holder->GetComponentInChildren<SkinnedMeshRenderer>(false);
  return arm;
}

}  // namespace

TEST(SkinnedLimb, TubeFollowsTheBonesAsTheyBend) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  render::RegisterKinds();
  struct Case {
    const char* what;
    std::string bones;
    float restElbow;  // how the elbow stands when the skin is built
    float posedShoulder, posedElbow;
  };
  const Case cases[] = {
      {"end bone given, built straight", kThreeBones, 0.0f, 40.0f, 90.0f},
      {"end found below the lower bone", R"([{"$ref": "arm/Upper"}, {"$ref": "arm/Upper/Lower"}])", 0.0f, -30.0f, 120.0f},
      {"built with a bent elbow", kThreeBones, 60.0f, 10.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Arm arm = MakeArm(c.bones, c.restElbow);
    ASSERT_NE(arm.skin, nullptr);
    ASSERT_NE(arm.skin->SharedMesh(), nullptr);
    Mesh baked;
    arm.skin->BakeMesh(baked);
    Fit rest = FitToBones(baked, *arm.upper, *arm.lower, *arm.end);
    EXPECT_LT(rest.outside, 2e-3f);  // a bent elbow blends a little inside the tube
    EXPECT_LT(std::abs(rest.tipShort), 1e-3f);

    arm.upper->SetLocalRotation(Bend(c.posedShoulder));
    arm.lower->SetLocalRotation(Bend(c.posedElbow));
    arm.holder->GetTransform().SetPosition({-2, 0.5f, 1});
    arm.skin->BakeMesh(baked);
    Fit posed = FitToBones(baked, *arm.upper, *arm.lower, *arm.end);
    EXPECT_LT(posed.outside, 2e-3f);
    EXPECT_LT(std::abs(posed.tipShort), 1e-3f);
    engine.Destroy(arm.holder);
    engine.Frame(1.0f / 60);
  }
}

TEST(SkinnedLimb, SwitchedOffItKeepsItsPoseForARigidCopy) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  render::RegisterKinds();
  Arm arm = MakeArm();
  ASSERT_NE(arm.skin, nullptr);
  arm.lower->SetLocalRotation(Bend(80.0f));
  Mesh posed;
  arm.skin->BakeMesh(posed);

  std::shared_ptr<Mesh> taken = arm.skin->SharedMesh();  // what a rigid renderer takes over
  arm.skin->SetEnabled(false);
  ASSERT_EQ(taken->positions.size(), posed.positions.size());
  // Drawn rigidly with the skin object's transform, the taken mesh is the limb as it stood, and
  // stays so while the bones go on moving.
  auto rigidStray = [&](const Mesh& against) {
    glm::mat4 model = arm.skin->GetTransform().LocalToWorldMatrix();
    float worst = 0.0f;
    for (size_t v = 0; v < against.positions.size(); ++v)
      worst = std::max(worst, glm::distance(glm::vec3(model * glm::vec4(taken->positions[v], 1.0f)), against.positions[v]));
    return worst;
  };
  EXPECT_LT(rigidStray(posed), 1e-4f);
  arm.lower->SetLocalRotation(Bend(-20.0f));
  EXPECT_LT(rigidStray(posed), 1e-4f);
  // Bound at the frozen pose: with the bones back there, skinning shows the same shape.
  arm.lower->SetLocalRotation(Bend(80.0f));
  Mesh skinnedAgain;
  arm.skin->BakeMesh(skinnedAgain);
  EXPECT_LT(rigidStray(skinnedAgain), 1e-4f);

  // Back on, the skin follows its bones again from a fresh mesh; the taken one is left alone.
  const std::vector<glm::vec3> frozen = taken->positions;
  arm.skin->SetEnabled(true);
  EXPECT_NE(arm.skin->SharedMesh(), taken);
  arm.lower->SetLocalRotation(Bend(-45.0f));
  Mesh followed;
  arm.skin->BakeMesh(followed);
  EXPECT_LT(FitToBones(followed, *arm.upper, *arm.lower, *arm.end).outside, 1e-3f);
  EXPECT_EQ(taken->positions, frozen);
}

TEST(SkinnedLimb, BonesThatCannotMakeALimbAreReportedAndDrawNothing) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  render::RegisterKinds();
  const char* cases[][2] = {
      {R"([{"$ref": "arm/Upper"}])", "found 1 bone"},
      {R"([{"$ref": "arm/Upper"}, {"$ref": "arm/Upper"}])", "sits on the upper bone"},
      {R"([{"$ref": "arm/Upper"}, {"$ref": "arm/Upper/Lower/End"}, {"$ref": "arm/Upper/Lower/End"}])", "sits on the lower bone"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c[0]);
    LogCapture log;
    Arm arm = MakeArm(c[0]);
    ASSERT_NE(arm.skin, nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Holder/Figure/Skin")) << testing::PrintToString(log.Messages(LogLevel::Error));
    EXPECT_TRUE(log.Contains(LogLevel::Error, c[1])) << testing::PrintToString(log.Messages(LogLevel::Error));
    EXPECT_EQ(arm.skin->SharedMesh(), nullptr);
    Bounds b;
    EXPECT_FALSE(arm.skin->WorldBounds(b));
    engine.Destroy(arm.holder);
    engine.Frame(1.0f / 60);
  }
}
