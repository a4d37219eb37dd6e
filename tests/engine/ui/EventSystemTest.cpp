#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using namespace engine;
using namespace engine::ui;

namespace {

// A 1080 x 1920 screen with a canvas at scale 1: canvas units are pixels.
class UiScene : public ::testing::Test {
 protected:
  UiScene() : engine(Config()) {
    engine.Scenes().CreateScene("t");
    canvas = SceneObject::Create("Canvas")->AddComponent<Canvas>();
  }
  static EngineConfig Config() {
    EngineConfig c;
    c.screenSize = {1080, 1920};
    return c;
  }
  // An image with its bottom-left corner at `min`, of `size`, under `parent` (the canvas by default).
  Image* Box(const char* name, glm::vec2 min, glm::vec2 size, SceneObject* parent = nullptr) {
    SceneObject* o = SceneObject::Create(name, parent ? &parent->GetTransform() : &canvas->GetTransform());
    auto* image = o->AddComponent<Image>();
    auto* r = o->GetComponent<RectTransform>();
    r->anchorMin = r->anchorMax = r->pivot = {0, 0};
    // Children of a box place themselves against the box's own corner.
    r->anchoredPosition = min;
    r->sizeDelta = size;
    return image;
  }
  std::vector<std::string> NamesAt(glm::vec2 p) {
    std::vector<std::string> names;
    for (auto& r : EventSystem::RaycastAll(p)) names.push_back(r.gameObject->Name());
    return names;
  }
  void Tap(glm::vec2 down, glm::vec2 up) {
    engine.GetInput().QueuePress(down);
    engine.Frame(1.0f / 60);
    engine.GetInput().QueueRelease(up);
    engine.Frame(1.0f / 60);
  }

  Engine engine;
  Canvas* canvas = nullptr;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(UiScene, HitTestListsTopMostFirstAndSkipsHiddenElements) {
  Image* back = Box("Back", {0, 0}, {1080, 1920});
  Image* panel = Box("Panel", {100, 100}, {500, 500});
  Box("Icon", {50, 50}, {100, 100}, &panel->GetSceneObject());  // child: 150..250 on screen
  Image* hidden = Box("Hidden", {0, 0}, {1080, 1920});
  hidden->GetSceneObject().SetActive(false);
  Image* decoration = Box("Decoration", {0, 0}, {1080, 1920});
  decoration->raycastTarget = false;
  Image* disabled = Box("Disabled", {0, 0}, {1080, 1920});
  disabled->SetEnabled(false);

  EXPECT_EQ(NamesAt({200, 200}), (Names{"Icon", "Panel", "Back"}));
  EXPECT_EQ(NamesAt({500, 500}), (Names{"Panel", "Back"}));
  EXPECT_EQ(NamesAt({900, 1800}), (Names{"Back"}));
  EXPECT_TRUE(NamesAt({2000, 200}).empty()) << "off screen";

  // A later sibling draws over the earlier ones and so comes first.
  Box("Overlap", {400, 400}, {300, 300});
  EXPECT_EQ(NamesAt({500, 500}), (Names{"Overlap", "Panel", "Back"}));
  // A group that lets the pointer through hides its subtree from the hit test.
  panel->GetSceneObject().AddComponent<CanvasGroup>()->blocksRaycasts = false;
  EXPECT_EQ(NamesAt({200, 200}), (Names{"Back"}));
  // A canvas sorted above draws on top of this one.
  SceneObject* top = SceneObject::Create("TopCanvas");
  top->AddComponent<Canvas>()->sortingOrder = 5;
  Box("Popup", {0, 0}, {300, 300}, top);
  EXPECT_EQ(NamesAt({200, 200}), (Names{"Popup", "Back"}));
  hidden->GetSceneObject().SetActive(true);
  EXPECT_EQ(NamesAt({200, 200}), (Names{"Popup", "Hidden", "Back"}));
  EXPECT_TRUE(EventSystem::IsPointerOverUi({200, 200}));
  back->GetSceneObject().SetActive(false);
  hidden->GetSceneObject().SetActive(false);
  top->SetActive(false);
  EXPECT_FALSE(EventSystem::IsPointerOverUi({900, 1800}));
  EXPECT_TRUE(EventSystem::RaycastAll({900, 1800}).empty());
}

TEST_F(UiScene, PressAndReleaseOnTheSameButtonClicksIt) {
  Image* image = Box("Replay", {100, 100}, {200, 100});
  auto* button = image->GetSceneObject().AddComponent<Button>();
  int clicks = 0;
  button->AddListener([&] { ++clicks; });
  // A text on the button passes presses to it.
  Box("Label", {0, 0}, {200, 100}, &image->GetSceneObject())->GetSceneObject().AddComponent<Text>();

  struct Case {
    const char* name;
    glm::vec2 down, up;
    int clicks;
  };
  for (const Case& c : {Case{"on the button", {150, 150}, {160, 140}, 1}, Case{"on its label", {110, 110}, {290, 190}, 1},
                        Case{"released outside", {150, 150}, {500, 500}, 0}, Case{"pressed outside", {500, 500}, {150, 150}, 0}}) {
    SCOPED_TRACE(c.name);
    clicks = 0;
    Tap(c.down, c.up);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(EventSystem::PressedButton(), nullptr);
  }

  // Held: the pressed tint shows on the image, the game still reads the press itself.
  engine.GetInput().QueuePress({150, 150});
  engine.Frame(1.0f / 60);
  EXPECT_TRUE(engine.GetInput().GetMouseButtonDown());
  EXPECT_EQ(EventSystem::PressedButton(), button);
  EXPECT_EQ(image->Tint(), button->pressedColor);
  EXPECT_EQ(image->color, glm::vec4(1.0f)) << "the tint leaves the authored colour alone";
  engine.GetInput().QueueRelease({150, 150});
  engine.Frame(1.0f / 60);
  EXPECT_TRUE(engine.GetInput().GetMouseButtonUp());
  EXPECT_EQ(image->Tint(), button->normalColor);

  // Not interactable, or hidden: no clicks, and the button still covers what lies below.
  clicks = 0;
  button->interactable = false;
  Tap({150, 150}, {150, 150});
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(NamesAt({150, 150}).front(), "Label");
  button->interactable = true;
  image->GetSceneObject().SetActive(false);
  Tap({150, 150}, {150, 150});
  EXPECT_EQ(clicks, 0);
  image->GetSceneObject().SetActive(true);
  Tap({150, 150}, {150, 150});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiScene, ClickCallbacksRunInOrderAndAFailingOneDoesNotStopTheRest) {
  auto* button = Box("Next", {0, 0}, {100, 100})->GetSceneObject().AddComponent<Button>();
  std::vector<int> order;
  button->AddListener([&] { order.push_back(1); });
  button->AddListener([] { throw std::runtime_error("broken handler"); });
  button->AddListener([&] { order.push_back(3); });
  Log::SetStderrEnabled(false);
  Tap({50, 50}, {50, 50});
  Log::SetStderrEnabled(true);
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST_F(UiScene, GroupOpacityMultipliesDownTheTree) {
  Image* panel = Box("Panel", {0, 0}, {500, 500});
  Image* icon = Box("Icon", {0, 0}, {50, 50}, &panel->GetSceneObject());
  icon->color = {1, 1, 1, 0.8f};
  panel->GetSceneObject().AddComponent<CanvasGroup>()->alpha = 0.5f;
  EXPECT_NEAR(icon->DrawColor().a, 0.4f, 1e-6f);
  EXPECT_NEAR(panel->DrawColor().a, 0.5f, 1e-6f);
}
