#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/data/SceneFile.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/FitInsideParent.h"
#include "engine/ui/Image.h"
#include "engine/ui/LandscapeRect.h"
#include "engine/ui/RegisterKinds.h"

using namespace engine;
using namespace engine::ui;

namespace {

EngineConfig Screen(glm::ivec2 size) {
  EngineConfig c;
  c.screenSize = size;
  return c;
}

// Position and size are in canvas units. The size is added to the span between the anchors: with
// equal anchors it is the element's own size, with stretched anchors a negative value becomes a
// margin.
RectTransform* Element(const char* name, Transform* parent, glm::vec2 aMin, glm::vec2 aMax, glm::vec2 pivot, glm::vec2 pos,
                       glm::vec2 size) {
  SceneObject* o = SceneObject::Create(name, parent);
  auto* r = o->AddComponent<RectTransform>();
  r->anchorMin = aMin;
  r->anchorMax = aMax;
  r->pivot = pivot;
  r->anchoredPosition = pos;
  r->sizeDelta = size;
  return r;
}

void ExpectRect(const Rect& r, glm::vec2 min, glm::vec2 max) {
  EXPECT_NEAR(r.min.x, min.x, 1e-3f);
  EXPECT_NEAR(r.min.y, min.y, 1e-3f);
  EXPECT_NEAR(r.max.x, max.x, 1e-3f);
  EXPECT_NEAR(r.max.y, max.y, 1e-3f);
}

struct ScreenCase {
  glm::ivec2 screen;
  float scale;  // expected canvas scale (matching width against 1080)
};

class AnchoredRects : public ::testing::TestWithParam<ScreenCase> {};

}  // namespace

TEST_P(AnchoredRects, FollowTheScreen) {
  const ScreenCase& c = GetParam();
  Engine engine(Screen(c.screen));
  engine.Scenes().CreateScene("t");
  SceneObject* root = SceneObject::Create("Canvas");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->matchWidthOrHeight = 0.0f;
  Transform* rt = &root->GetTransform();
  float s = c.scale;
  glm::vec2 W(c.screen);

  auto* full = Element("Full", rt, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto* topRight = Element("TopRight", rt, {1, 1}, {1, 1}, {1, 1}, {-20, -30}, {200, 100});
  // Stretched along x only: at 1080 wide the bar is 1080 - 40 = 1040 units, 20 in from each side
  // because the pivot is centred, and it spans y 50 to 350.
  auto* bottomBar = Element("Bar", rt, {0, 0}, {1, 0}, {0.5f, 0}, {0, 50}, {-40, 300});
  auto* centred = Element("Centre", rt, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {300, 300});
  // A child stretched inside the bar with a 10-unit margin, and one pinned to its left end.
  auto* inner = Element("Inner", &bottomBar->GetTransform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20});
  // Its anchor is the middle of the bar's left edge, (20, 200) at scale 1. The pivot is its own
  // left middle, so it spans x 35 to 95 and y 170 to 230.
  auto* pin = Element("Pin", &bottomBar->GetTransform(), {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {15, 0}, {60, 60});

  EXPECT_NEAR(canvas->ScaleFactor(), s, 1e-5f);
  ExpectRect(full->WorldRect(), {0, 0}, W);
  ExpectRect(topRight->WorldRect(), W - glm::vec2(20 + 200, 30 + 100) * s, W - glm::vec2(20, 30) * s);
  ExpectRect(bottomBar->WorldRect(), glm::vec2(20, 50) * s, glm::vec2(W.x - 20 * s, (50 + 300) * s));
  ExpectRect(centred->WorldRect(), W * 0.5f + glm::vec2(100 - 150, -150) * s, W * 0.5f + glm::vec2(100 + 150, 150) * s);
  ExpectRect(inner->WorldRect(), glm::vec2(30, 60) * s, glm::vec2(W.x - 30 * s, 340 * s));
  ExpectRect(pin->WorldRect(), glm::vec2(35, 170) * s, glm::vec2(95, 230) * s);
  // Size() is in canvas units, so the scale is divided out: 540 / 0.5 - 40 = 1040.
  EXPECT_NEAR(bottomBar->Size().x, W.x / s - 40, 1e-3f);
}

// The second case halves the scale, 540 / 1080 = 0.5. The third shortens only the height, so the
// scale stays 1 while whatever hangs on the top or middle moves.
INSTANTIATE_TEST_SUITE_P(Screens, AnchoredRects,
                         ::testing::Values(ScreenCase{{1080, 1920}, 1.0f}, ScreenCase{{540, 960}, 0.5f},
                                           ScreenCase{{1080, 1500}, 1.0f}));

TEST(Canvas, ScaleMatchesWidthHeightOrBoth) {
  Engine engine(Screen({540, 1920}));  // half the reference width, full height
  engine.Scenes().CreateScene("t");
  auto* canvas = SceneObject::Create("Canvas")->AddComponent<Canvas>();
  canvas->matchWidthOrHeight = 0.0f;
  EXPECT_NEAR(canvas->ScaleFactor(), 0.5f, 1e-5f);
  canvas->matchWidthOrHeight = 1.0f;
  EXPECT_NEAR(canvas->ScaleFactor(), 1.0f, 1e-5f);
  canvas->matchWidthOrHeight = 0.5f;
  // The two scales blend geometrically: 0.5^0.5 * 1^0.5 is about 0.707, where a plain average
  // would give 0.75.
  EXPECT_NEAR(canvas->ScaleFactor(), std::sqrt(0.5f), 1e-5f);
  canvas->scaleMode = ScaleMode::ConstantPixelSize;
  canvas->scaleFactor = 1.0f;
  EXPECT_NEAR(canvas->ScaleFactor(), 1.0f, 1e-5f);
  // In screen pixels a moved transform is where the element goes (the tutorial hand).
  auto* hand = Element("Hand", &canvas->GetTransform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {80, 80});
  hand->UpdateLayout();
  // The move comes after a layout pass, so the next pass must take it over into anchoredPosition
  // instead of putting the element back. The anchor is the screen centre (270, 960), which gives
  // (-170, -760).
  hand->GetTransform().SetPosition({100, 200, 0});
  Canvas::LayoutAll();
  ExpectRect(hand->WorldRect(), {60, 160}, {140, 240});
  EXPECT_NEAR(hand->anchoredPosition.x, 100 - 270, 1e-3f);
  EXPECT_NEAR(hand->anchoredPosition.y, 200 - 960, 1e-3f);
  // A size set along one axis keeps the anchors and the other axis.
  hand->SetSizeWithCurrentAnchors(0, 150);
  EXPECT_NEAR(hand->Size().x, 150, 1e-3f);
  EXPECT_NEAR(hand->Size().y, 80, 1e-3f);
}

TEST(Canvas, AuthoredElementsLoadFromSceneFiles) {
  // Needed here because the scene text names its components by kind; the other tests add them by
  // type.
  RegisterKinds();
  Engine engine(Screen({540, 960}));
  Scene& scene = engine.Scenes().CreateScene("t");
  std::string error;
  ASSERT_TRUE(data::LoadSceneText(scene, R"({"objects": [{"name": "Canvas", "components": [
      {"kind": "Canvas", "MatchWidthOrHeight": 1}], "children": [
      {"name": "Pose", "components": [
        {"kind": "RectTransform", "AnchorMin": [1, 1], "AnchorMax": [1, 1], "Pivot": [1, 1], "SizeDelta": [300, 300]},
        {"kind": "RawImage", "Color": "#ff000080", "RaycastTarget": false}]}]}]})",
                                  "ui.json", error))
      << error;
  auto* image = scene.FindFirst<RawImage>(true);
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(image->raycastTarget);
  EXPECT_NEAR(image->color.a, 128.0f / 255.0f, 1e-3f);
  // A match value of 2 must make the load fail, and the message must name the field so that an
  // author can find it.
  EXPECT_FALSE(data::LoadSceneText(engine.Scenes().CreateScene("bad"), R"({"objects": [{"name": "C", "components": [
      {"kind": "Canvas", "MatchWidthOrHeight": 2}]}]})", "bad.json", error));
  EXPECT_NE(error.find("MatchWidthOrHeight"), std::string::npos) << error;
}

// Layout runs only where something changed, but every change is seen: a parent's new size, a
// new screen size, a field written directly, an element added under a laid-out canvas.
TEST(Canvas, LayoutFollowsEveryChange) {
  Engine engine(Screen({1080, 1920}));
  engine.Scenes().CreateScene("t");
  auto* canvas = SceneObject::Create("Canvas")->AddComponent<Canvas>();
  canvas->matchWidthOrHeight = 0.0f;
  auto* panel = Element("Panel", &canvas->GetTransform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
  // Pinned to the panel's top-right corner.
  auto* badge = Element("Badge", &panel->GetTransform(), {1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 50});
  Canvas::LayoutAll();
  glm::vec2 centre(540, 960);
  ExpectRect(badge->WorldRect(), centre + glm::vec2(150, 50), centre + glm::vec2(200, 100));

  panel->sizeDelta = {600, 200};
  Canvas::LayoutAll();
  EXPECT_NEAR(badge->GetTransform().Position().x, centre.x + 300, 1e-3f);

  engine.SetScreenSize({540, 960});  // half the size: canvas units scale by one half
  Canvas::LayoutAll();
  // The panel's 600 x 200 units are now 300 x 100 pixels around (270, 480). The badge's pivot is
  // its top-right corner, so its position is the panel's corner.
  EXPECT_NEAR(badge->GetTransform().Position().x, 270 + 150, 1e-3f);
  EXPECT_NEAR(badge->GetTransform().Position().y, 480 + 50, 1e-3f);

  auto* late = Element("Late", &panel->GetTransform(), {0, 0}, {0, 0}, {0, 0}, {10, 10}, {20, 20});
  Canvas::LayoutAll();
  // The panel's left edge is at 270 - 150 = 120, and the 10-unit offset is 5 pixels at half scale.
  EXPECT_NEAR(late->GetTransform().Position().x, 270 - 150 + 5, 1e-3f);
}

// The player's interface size scales every canvas that follows the screen; an element that then
// outgrows the screen shrinks evenly to stay whole with its margin, and one that fits keeps its size.
TEST(InterfaceSize, ScalesTheCanvasAndShrinksWhatNoLongerFits) {
  Engine engine(Screen({540, 960}));
  engine.Scenes().CreateScene("t");
  SceneObject* root = SceneObject::Create("Canvas");
  root->AddComponent<Canvas>()->matchWidthOrHeight = 0.0f;
  Transform* rt = &root->GetTransform();
  auto* card = Element("Card", rt, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {860, 980});
  card->GetSceneObject().AddComponent<FitInsideParent>();
  auto* button = Element("Button", rt, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 100});
  button->GetSceneObject().AddComponent<FitInsideParent>();

  // Half a pixel per canvas unit at 100 % on this screen; the room is the canvas less 20 a side.
  struct Case {
    float userScale;
    float cardPixels, buttonPixels;  // widths on screen
  } cases[] = {
      {1.0f, 430.0f, 200.0f},                // both fit
      {1.5f, 680.0f * 0.75f, 300.0f},        // 720 units across: the card shrinks, the button grows
      {9.0f, 320.0f * 1.5f, 320.0f * 1.5f},  // clamped to 3: 360 units across, both shrink
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userScale);
    Canvas::SetInterfaceScale(c.userScale);
    engine.Frame(1.0f / 60.0f);
    Canvas::LayoutAll();
    Rect r = card->WorldRect();
    EXPECT_NEAR(r.Width(), c.cardPixels, 0.5f);
    EXPECT_NEAR(r.Width() / r.Height(), 860.0f / 980.0f, 1e-3f) << "shrunk evenly";
    EXPECT_GE(r.min.x, 0.0f);
    EXPECT_LE(r.max.x, 540.0f);
    EXPECT_NEAR(button->WorldRect().Width(), c.buttonPixels, 0.5f);
  }
  Canvas::SetInterfaceScale(1.0f);
}

// A title drawn smaller in landscape keeps that size where it fits and shrinks on from it, not
// from its portrait size, where it does not.
TEST(InterfaceSize, AnElementFitsFromItsLandscapeScale) {
  Engine engine(Screen({960, 540}));
  engine.Scenes().CreateScene("t");
  SceneObject* root = SceneObject::Create("Canvas");
  root->AddComponent<Canvas>()->matchWidthOrHeight = 0.0f;
  auto* title = Element("Title", &root->GetTransform(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {800, 100});
  auto* landscape = title->GetSceneObject().AddComponent<LandscapeRect>();
  landscape->anchorMin = landscape->anchorMax = landscape->pivot = {0.5f, 0.5f};
  landscape->sizeDelta = {800, 100};
  landscape->scale = 0.5f;
  title->GetSceneObject().AddComponent<FitInsideParent>();
  const float unit = 960.0f / 1080.0f;  // pixels per canvas unit at 100 %
  struct Case {
    float userScale, pixels;
  } cases[] = {
      {1.0f, 400.0f * unit},              // 400 units shown in 1040 of room
      {3.0f, 800.0f * 0.4f * 3.0f * unit},  // 360 units across, 320 of room: from 0.5 down to 0.4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userScale);
    Canvas::SetInterfaceScale(c.userScale);
    for (int i = 0; i < 2; ++i) {
      Canvas::LayoutAll();
      engine.Frame(1.0f / 60.0f);
    }
    Canvas::LayoutAll();
    EXPECT_NEAR(title->WorldRect().Width(), c.pixels, 0.5f);
  }
  Canvas::SetInterfaceScale(1.0f);
}

TEST(InterfaceSize, EveryEngineStartsAsAuthoredEvenWhereAnEarlierOneLay) {
  // Sessions replayed one after another make each engine in the same place: the size one player
  // chose must not carry over to the next.
  alignas(Engine) unsigned char place[sizeof(Engine)];
  for (int i = 0; i < 2; ++i) {
    auto* engine = new (place) Engine(Screen({540, 960}));
    EXPECT_FLOAT_EQ(Canvas::InterfaceScale(), 1.0f) << "engine " << i;
    Canvas::SetInterfaceScale(1.5f);
    EXPECT_FLOAT_EQ(Canvas::InterfaceScale(), 1.5f);
    engine->~Engine();
  }
  EXPECT_FLOAT_EQ(Canvas::InterfaceScale(), 1.0f) << "no engine";
}

// A notch's insets keep every element inside the rest of the screen, and the player's interface
// size scales the canvas; an element with a landscape rectangle takes it when the screen turns
// and gets its own back when it turns again.
TEST(Canvas, SafeAreaInterfaceScaleAndLandscapeRectangles) {
  Engine engine(Screen({1080, 1920}));
  engine.Scenes().CreateScene("t");
  SceneObject* root = SceneObject::Create("Canvas");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->matchWidthOrHeight = 0.0f;
  auto* corner = Element("Corner", &root->GetTransform(), {0, 1}, {0, 1}, {0, 1}, {30, -40}, {150, 120});
  auto* landscape = corner->GetSceneObject().AddComponent<LandscapeRect>();
  landscape->anchorMin = landscape->anchorMax = {1, 0};
  landscape->pivot = {1, 0};
  landscape->anchoredPosition = {-10, 10};
  landscape->sizeDelta = {200, 100};
  landscape->scale = 0.5f;

  struct Case {
    glm::ivec2 screen;
    glm::vec4 insets;  // left, right, top, bottom
    float interface;
    glm::vec2 min, max;
  };
  const Case cases[] = {
      {{1080, 1920}, {0, 0, 0, 0}, 1.0f, {30, 1920 - 40 - 120}, {180, 1880}},
      // 47 px at the top (and 20 at the left): the corner moves down and right by as much.
      {{1080, 1920}, {20, 0, 47, 0}, 1.0f, {50, 1920 - 47 - 40 - 120}, {200, 1920 - 47 - 40}},
      // At 150 % everything, offsets too, is half as large again.
      {{1080, 1920}, {0, 0, 0, 0}, 1.5f, {45, 1920 - 60 - 180}, {270, 1920 - 60}},
      // Turned: bottom right at half size (the canvas matches the width, 1920 over 1080).
      {{1920, 1080}, {0, 0, 0, 0}, 1.0f, {1920 - 1920.0f / 1080 * 110, 1920.0f / 1080 * 10},
       {1920 - 1920.0f / 1080 * 10, 1920.0f / 1080 * 60}},
      // Back to portrait: the authored rectangle again.
      {{1080, 1920}, {0, 0, 0, 0}, 1.0f, {30, 1920 - 40 - 120}, {180, 1880}},
  };
  for (const Case& c : cases) {
    engine.SetScreenSize(c.screen);
    Canvas::SetSafeAreaInsets(c.insets);
    Canvas::SetInterfaceScale(c.interface);
    Canvas::LayoutAll();
    SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y << " insets " << c.insets.x << "," << c.insets.z
                                    << " scale " << c.interface);
    ExpectRect(corner->WorldRect(), c.min, c.max);
  }
  Canvas::SetSafeAreaInsets(glm::vec4(0.0f));
  Canvas::SetInterfaceScale(1.0f);
}
