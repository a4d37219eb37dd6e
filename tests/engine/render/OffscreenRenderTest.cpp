// Draws a small scene through the real GL path in an offscreen window (no display needed) and
// checks the written PNG at places whose colour the scene fixes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>


#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/Screenshot.h"
#include "engine/render/Texture.h"
#include "engine/render/Window.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RegisterKinds.h"
#include "engine/ui/Text.h"

using namespace engine;
using namespace engine::render;

namespace {

constexpr int kWidth = 270, kHeight = 480;

EngineConfig WindowedConfig() {
  EngineConfig c;
  c.headless = false;
  c.screenSize = {kWidth, kHeight};
  return c;
}

class OffscreenRender : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ui::RegisterKinds();
    std::string error;
    WindowConfig config;
    config.size = {kWidth, kHeight};
    config.hidden = true;
    if (!window.Open(engine, config, error)) GTEST_SKIP() << "no GL context here: " << error;
    engine.Scenes().CreateScene("t");
  }
  void TearDown() override {
    QualitySettings::SetShadows(ShadowQuality::High);
    window.Close();
  }

  // Pixel at screen pixel (x, y), origin bottom left.
  static glm::vec4 At(const Texture& t, glm::vec2 p) {
    return t.PixelAt(static_cast<int>(p.x), t.Height() - 1 - static_cast<int>(p.y));
  }
  static float Brightness(glm::vec4 c) { return (c.r + c.g + c.b) / 3.0f; }

  std::shared_ptr<Texture> DrawAndSave(const std::string& name) {
    engine.Frame(1.0f / 60.0f);
    // Kept after the run for a look: <temp>/ropepose-render-tests/<name>.
    auto dir = std::filesystem::temp_directory_path() / "ropepose-render-tests";
    std::string path = (dir / name).string();
    EXPECT_TRUE(SaveScreenshot(path));
    window.EndFrame();
    std::string error;
    auto png = Texture::Load(path, error);
    EXPECT_TRUE(png) << error;
    return png;
  }

  MeshRenderer* Primitive(const char* name, PrimitiveType type, glm::vec3 position, glm::vec4 color) {
    SceneObject* o = SceneObject::Create(name);
    o->GetTransform().SetPosition(position);
    o->AddComponent<MeshFilter>()->primitive = type;
    auto* r = o->AddComponent<MeshRenderer>();
    r->color = color;
    return r;
  }

  Engine engine{WindowedConfig()};
  Window window;
};

}  // namespace

TEST_F(OffscreenRender, BoxUnderTheSunWithTextAndImage) {
  SceneObject* camObject = SceneObject::Create("Main Camera");
  camObject->SetTag("MainCamera");
  auto* cam = camObject->AddComponent<Camera>();
  camObject->GetTransform().SetPosition({0, 3, -6});
  camObject->GetTransform().LookAt({0, 0.5f, 0});

  SceneObject* sun = SceneObject::Create("Sun");
  auto* light = sun->AddComponent<Light>();
  sun->GetTransform().LookAt(glm::vec3(1, -1, 0.3f));
  light->shadowStrength = 1.0f;

  Primitive("Ground", PrimitiveType::Plane, {0, 0, 0}, {0.6f, 0.6f, 0.6f, 1});
  Primitive("Box", PrimitiveType::Box, {0, 0.5f, 0}, {0.9f, 0.1f, 0.1f, 1});

  // Interface: a blue square at the top-left corner, a dark bar along the bottom with a text.
  SceneObject* canvasObject = SceneObject::Create("Canvas");
  auto* canvas = canvasObject->AddComponent<ui::Canvas>();
  canvas->matchWidthOrHeight = 0.0f;  // 270 px wide: a canvas unit is a quarter pixel
  SceneObject* blue = SceneObject::Create("Blue", &canvasObject->GetTransform());
  auto* blueImage = blue->AddComponent<ui::Image>();
  blueImage->color = {0, 0, 1, 1};
  auto* blueRect = blue->GetComponent<ui::RectTransform>();
  blueRect->anchorMin = blueRect->anchorMax = blueRect->pivot = {0, 1};
  blueRect->anchoredPosition = {40, -40};
  blueRect->sizeDelta = {240, 240};
  SceneObject* bar = SceneObject::Create("Bar", &canvasObject->GetTransform());
  bar->AddComponent<ui::Image>()->color = {0.1f, 0.1f, 0.1f, 1};
  auto* barRect = bar->GetComponent<ui::RectTransform>();
  barRect->anchorMin = {0, 0};
  barRect->anchorMax = {1, 0};
  barRect->pivot = {0.5f, 0};
  barRect->sizeDelta = {0, 400};
  SceneObject* label = SceneObject::Create("Label", &bar->GetTransform());
  auto* text = label->AddComponent<ui::Text>();
  text->text = "ROPE";
  text->fontSize = 240;
  text->fontStyle = ui::FontStyle::Bold;
  text->alignment = ui::TextAnchor::MiddleCenter;
  auto* labelRect = label->GetComponent<ui::RectTransform>();
  labelRect->anchorMin = {0, 0};
  labelRect->anchorMax = {1, 1};
  labelRect->sizeDelta = {0, 0};

  auto png = DrawAndSave("offscreen_scene.png");
  ASSERT_TRUE(png);
  ASSERT_EQ(png->Width(), kWidth);
  ASSERT_EQ(png->Height(), kHeight);

  // The box's face towards the camera is red, lit.
  glm::vec4 box = At(*png, cam->WorldToScreenPoint({0, 0.5f, -0.5f}));
  EXPECT_GT(box.r, 0.3f);
  EXPECT_GT(box.r, 3.0f * box.g);
  EXPECT_GT(box.r, 3.0f * box.b);
  // The ground is grey where the sun reaches it and darker in the box's shadow.
  glm::vec4 lit = At(*png, cam->WorldToScreenPoint({-1.5f, 0, 0.3f}));
  glm::vec4 shade = At(*png, cam->WorldToScreenPoint({1.0f, 0, 0.3f}));
  EXPECT_NEAR(lit.r, lit.g, 0.08f);
  EXPECT_NEAR(lit.g, lit.b, 0.12f);
  EXPECT_GT(Brightness(lit), 0.35f);
  EXPECT_LT(Brightness(shade), 0.75f * Brightness(lit));
  // Sky above the scene: the soft blue gradient.
  glm::vec4 sky = At(*png, {kWidth - 10, kHeight - 10});
  EXPECT_GT(sky.b, sky.r);
  EXPECT_GT(Brightness(sky), 0.4f);
  // The image: 240 canvas units = 60 px square, 10 px from the top-left corner.
  glm::vec4 image = At(*png, {10 + 30, kHeight - 10 - 30});
  EXPECT_NEAR(image.r, 0.0f, 0.02f);
  EXPECT_NEAR(image.g, 0.0f, 0.02f);
  EXPECT_NEAR(image.b, 1.0f, 0.02f);
  EXPECT_GT(Brightness(At(*png, {10 + 62, kHeight - 10 - 30})), 0.2f) << "image is 60 px wide";
  // The bar: 100 px high along the bottom, dark at its corner, with white letters in its middle.
  glm::vec4 corner = At(*png, {3, 3});
  EXPECT_NEAR(corner.r, 0.1f, 0.02f);
  int white = 0;
  double sumX = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (Brightness(At(*png, {x, y})) > 0.85f) {
        ++white;
        sumX += x;
      }
  EXPECT_GT(white, 300) << "the text is drawn";
  if (white > 0) {
    EXPECT_NEAR(sumX / white, kWidth / 2.0, 15.0) << "the text is centred";
  }
  EXPECT_LT(Brightness(At(*png, {kWidth / 2, 110})), 0.85f) << "no text above the bar";

  // With shadows switched off the shaded spot is lit like the rest of the ground.
  QualitySettings::SetShadows(ShadowQuality::Off);
  auto flat = DrawAndSave("offscreen_scene_no_shadows.png");
  ASSERT_TRUE(flat);
  glm::vec4 unshaded = At(*flat, cam->WorldToScreenPoint({1.0f, 0, 0.3f}));
  EXPECT_GT(Brightness(unshaded), 0.9f * Brightness(lit));
}

TEST_F(OffscreenRender, TransparentMaterialBlendsAndHiddenObjectsVanish) {
  SceneObject* camObject = SceneObject::Create("Main Camera");
  camObject->SetTag("MainCamera");
  auto* cam = camObject->AddComponent<Camera>();
  cam->clearFlags = CameraClear::SolidColor;
  cam->backgroundColor = {0, 0, 0, 1};
  SceneObject* sun = SceneObject::Create("Sun");
  auto* light = sun->AddComponent<Light>();
  light->ambientColor = {1, 1, 1, 1};
  light->intensity = 0.0f;  // ambient only: colours come out as authored
  sun->GetTransform().LookAt({0, 0, 1});

  auto* back = Primitive("Back", PrimitiveType::Quad, {0, 0, 5}, {0, 1, 0, 1});
  back->GetTransform().SetLocalScale(glm::vec3(4));
  auto* glass = Primitive("Glass", PrimitiveType::Quad, {0, 0, 3}, {1, 0, 0, 0.5f});
  glass->GetMaterial()->SetBlendMode(BlendMode::Transparent);
  auto* hidden = Primitive("Hidden", PrimitiveType::Quad, {0, 0, 2}, {0, 0, 1, 1});
  hidden->GetSceneObject().SetActive(false);

  auto png = DrawAndSave("offscreen_blend.png");
  ASSERT_TRUE(png);
  glm::vec4 centre = At(*png, {kWidth / 2, kHeight / 2});
  EXPECT_NEAR(centre.r, 0.5f, 0.03f);
  EXPECT_NEAR(centre.g, 0.5f, 0.03f);
  EXPECT_NEAR(centre.b, 0.0f, 0.03f);
  glm::vec4 side = At(*png, {kWidth / 2, kHeight / 2 + 100});  // above the glass, on the green quad
  EXPECT_NEAR(side.g, 1.0f, 0.03f);
  EXPECT_NEAR(side.r, 0.0f, 0.03f);
}
