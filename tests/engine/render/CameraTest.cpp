/*
 * Checks how Camera maps between screen pixels and world points, how the main camera is chosen,
 * and how camera fields load from scene text. The conversion test runs over several poses and
 * screen shapes and relies on round trips, while the axes test pins absolute values so that two
 * matching errors cannot cancel out. Each test builds its own engine and creates a scene before
 * adding cameras.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/data/SceneFile.h"
#include "engine/render/Camera.h"
#include "engine/render/RegisterKinds.h"

using namespace engine;
using engine::render::Camera;

namespace {

EngineConfig ScreenConfig(glm::ivec2 size) {
  EngineConfig c;
  c.screenSize = size;
  return c;
}

// Compares each axis on its own, so a failure names the component that is off.
void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Angles and field of view are in degrees, the screen size in pixels.
struct CameraCase {
  glm::vec3 position;
  glm::vec3 euler;
  float fov;
  glm::ivec2 screen;
};

class CameraConversions : public ::testing::TestWithParam<CameraCase> {};

}  // namespace

TEST_P(CameraConversions, ScreenAndWorldRoundTrip) {
  const CameraCase& c = GetParam();
  Engine engine(ScreenConfig(c.screen));
  engine.Scenes().CreateScene("t");
  auto* cam = SceneObject::Create("cam")->AddComponent<Camera>();
  cam->GetTransform().SetPosition(c.position);
  cam->GetTransform().SetEulerAngles(c.euler);
  cam->fieldOfView = c.fov;

  // x and y are pixels and z is the depth along the camera's forward axis. The samples cover two
  // opposite corners, the centre and an uneven spot, at depths from 1 to 120.
  for (glm::vec3 screen : {glm::vec3(0, 0, 1), glm::vec3(c.screen.x * 0.5f, c.screen.y * 0.5f, 10),
                           glm::vec3(c.screen.x, c.screen.y, 3.5f), glm::vec3(37, c.screen.y - 5, 120)}) {
    glm::vec3 world = cam->ScreenToWorldPoint(screen);
    ExpectNear(cam->WorldToScreenPoint(world), screen, 1e-2f);
    // The ray through the pixel passes through that world point.
    auto ray = cam->ScreenPointToRay(glm::vec2(screen));
    glm::vec3 toPoint = world - ray.origin;
    // This holds only for depths beyond the near plane: the ray starts there, so a nearer point
    // would give the opposite direction.
    ExpectNear(glm::normalize(toPoint), ray.direction, 1e-4f);
    // The ray starts on the near plane.
    EXPECT_NEAR(glm::dot(ray.origin - c.position, cam->GetTransform().Forward()), cam->nearClipPlane, 1e-4f);
  }
  for (glm::vec3 offset : {glm::vec3(0, 0, 5), glm::vec3(1, -2, 7), glm::vec3(-3, 1, 20)}) {
    // The offset is in the camera's own space and its scale is left at 1, so offset.z must come
    // back as the screen depth, whatever the pose.
    glm::vec3 world = cam->GetTransform().TransformPoint(offset);
    glm::vec3 screen = cam->WorldToScreenPoint(world);
    EXPECT_NEAR(screen.z, offset.z, 1e-3f);
    ExpectNear(cam->ScreenToWorldPoint(screen), world, 1e-3f);
  }
}

// The poses go from no rotation, through pitch with yaw, to a camera turned almost backwards with
// roll on a landscape screen.
INSTANTIATE_TEST_SUITE_P(Poses, CameraConversions,
                         ::testing::Values(CameraCase{{0, 0, 0}, {0, 0, 0}, 60, {540, 960}},
                                           CameraCase{{3, 5, -8}, {25, -30, 0}, 45, {540, 960}},
                                           CameraCase{{-2, 1, 4}, {-10, 170, 15}, 75, {1920, 1080}}));

TEST(Camera, AxesAndScreenOrigin) {
  Engine engine(ScreenConfig({540, 960}));
  engine.Scenes().CreateScene("t");
  auto* cam = SceneObject::Create("cam")->AddComponent<Camera>();
  ExpectNear(cam->WorldToScreenPoint({0, 0, 10}), {270, 480, 10}, 1e-3f);
  // +x is to the right and +y up on screen; the origin is the bottom-left corner.
  glm::vec3 right = cam->WorldToScreenPoint({1, 0, 10}), up = cam->WorldToScreenPoint({0, 1, 10});
  EXPECT_GT(right.x, 270.0f);
  EXPECT_NEAR(right.y, 480.0f, 1e-3f);
  EXPECT_GT(up.y, 480.0f);
  // The top edge of the view is fov/2 above the axis.
  float halfHeight = 10.0f * std::tan(glm::radians(30.0f));
  EXPECT_NEAR(cam->WorldToScreenPoint({0, halfHeight, 10}).y, 960.0f, 1e-2f);
  ExpectNear(cam->ScreenPointToRay({270, 480}).direction, {0, 0, 1}, 1e-5f);
  // A different screen shape changes the aspect, not the vertical reach.
  engine.SetScreenSize({1000, 500});
  EXPECT_NEAR(cam->WorldToScreenPoint({0, halfHeight, 10}).y, 500.0f, 1e-2f);
  // The new aspect is 1000 / 500 = 2, so the right edge lies at twice the half height, about 11.55
  // units.
  EXPECT_NEAR(cam->WorldToScreenPoint({halfHeight * 2.0f, 0, 10}).x, 1000.0f, 1e-2f);
}

TEST(Camera, MainIsFirstActiveTaggedCamera) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  EXPECT_EQ(Camera::Main(), nullptr);
  auto* untagged = SceneObject::Create("plain")->AddComponent<Camera>();
  auto* inactive = SceneObject::Create("off")->AddComponent<Camera>();
  inactive->GetSceneObject().SetTag("MainCamera");
  inactive->GetSceneObject().SetActive(false);
  auto* main = SceneObject::Create("main")->AddComponent<Camera>();
  main->GetSceneObject().SetTag("MainCamera");
  // The tagged camera created earlier is skipped because its object is inactive.
  EXPECT_EQ(Camera::Main(), main);
  main->SetEnabled(false);
  // Disabling the component is enough to rule it out, even though its object stays active.
  EXPECT_EQ(Camera::Main(), nullptr);
  // The answer is kept between calls; every change that can alter it is seen.
  inactive->GetSceneObject().SetActive(true);
  EXPECT_EQ(Camera::Main(), inactive);
  untagged->GetSceneObject().SetTag("MainCamera");
  inactive->GetSceneObject().SetTag("Untagged");
  EXPECT_EQ(Camera::Main(), untagged);
  engine.Destroy(&untagged->GetSceneObject());
  // Destruction counts at once, with no frame run in between. Of the other two, one has lost its
  // tag and one is still disabled.
  EXPECT_EQ(Camera::Main(), nullptr);
  main->SetEnabled(true);
  EXPECT_EQ(Camera::Main(), main);
}

TEST(Camera, AuthoredFieldsAreReadAndRangeChecked) {
  // The Camera kind must be registered before the scene text that names it is loaded.
  render::RegisterKinds();
  Engine engine;
  Scene& scene = engine.Scenes().CreateScene("t");
  std::string error;
  ASSERT_TRUE(data::LoadSceneText(scene, R"({"objects": [{"name": "cam", "components": [
      {"kind": "Camera", "FieldOfView": 42, "ClearFlags": "SolidColor", "BackgroundColor": "#ff0000"}]}]})",
                                  "cam.json", error))
      << error;
  auto* cam = scene.FindFirst<Camera>(true);
  ASSERT_NE(cam, nullptr);
  EXPECT_FLOAT_EQ(cam->fieldOfView, 42.0f);
  EXPECT_EQ(cam->clearFlags, render::CameraClear::SolidColor);
  // The hex pair ff is 255 of 255, so red reads as 1.
  EXPECT_FLOAT_EQ(cam->backgroundColor.r, 1.0f);

  Scene& bad = engine.Scenes().CreateScene("bad");
  // A value out of range fails the load instead of being clamped, and the error names both the
  // source and the field so that the entry can be found.
  EXPECT_FALSE(data::LoadSceneText(bad, R"({"objects": [{"name": "cam", "components": [
      {"kind": "Camera", "FieldOfView": 500}]}]})", "bad.json", error));
  EXPECT_NE(error.find("bad.json"), std::string::npos) << error;
  EXPECT_NE(error.find("FieldOfView"), std::string::npos) << error;
}
