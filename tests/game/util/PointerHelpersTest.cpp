/*
 * Drives the pointer helpers through a real engine and checks three answers: whether the pointer
 * is over the interface, where it is as a fraction of the screen, and which way it has been
 * dragged from a click. The fixture queues a move and runs a frame before the helpers are asked.
 * The hit list in UiHelper is static, so each query has to replace what the last one left. A
 * separate check steps a counter and expects its label untouched.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/util/CounterAnimationWithStep.h"
#include "game/util/InputExtensionMethods.h"
#include "game/util/InputNormalized.h"
#include "game/util/UiHelper.h"

using namespace game::util;

namespace {

// A 1080 x 1920 screen with a canvas at scale 1 and one 200 x 100 panel at (100, 100).
class PointerScene : public ::testing::Test {
 protected:
  PointerScene() : engine(Config()) {
    engine.Scenes().CreateScene("t");
    engine::SceneObject::Create("EventSystem")->AddComponent<engine::ui::EventSystem>();
    canvas = engine::SceneObject::Create("Canvas")->AddComponent<engine::ui::Canvas>();
    auto* o = engine::SceneObject::Create("Panel", &canvas->GetTransform());
    panel = o->AddComponent<engine::ui::Image>();
    auto* r = o->GetComponent<engine::ui::RectTransform>();
    // With anchors and pivot at zero, anchoredPosition places the panel's own corner: it covers x
    // 100 to 300 and y 100 to 200, so (150, 150) hits and (500, 1200) misses.
    r->anchorMin = r->anchorMax = r->pivot = {0, 0};
    r->anchoredPosition = {100, 100};
    r->sizeDelta = {200, 100};
  }
  // Static because it runs in the initialiser list, before the engine member exists.
  static engine::EngineConfig Config() {
    engine::EngineConfig c;
    c.screenSize = {1080, 1920};
    return c;
  }
  void PointerAt(glm::vec2 p) {
    engine.GetInput().QueueMove(p);
    engine.Frame(1.0f / 60);
  }

  engine::Engine engine;
  engine::ui::Canvas* canvas = nullptr;
  engine::ui::Image* panel = nullptr;
};

}  // namespace

TEST_F(PointerScene, IsOnUiFollowsThePointer) {
  PointerAt({150, 150});
  EXPECT_TRUE(UiHelper::IsOnUi());
  ASSERT_EQ(UiHelper::results.size(), 1u);
  EXPECT_EQ(UiHelper::results[0].gameObject.Get(), &panel->GetSceneObject());
  EXPECT_EQ(&UiHelper::RaycastMouse(), &UiHelper::results);  // one shared list

  PointerAt({500, 1200});
  EXPECT_FALSE(UiHelper::IsOnUi());
  EXPECT_TRUE(UiHelper::results.empty());  // the earlier hit is gone

  // An element that does not catch the pointer is not interface under it.
  PointerAt({150, 150});
  panel->raycastTarget = false;
  // No frame runs between clearing the flag and this query, so the flag has to be read at query
  // time.
  EXPECT_FALSE(UiHelper::IsOnUi());
}

TEST_F(PointerScene, NormalisedPointerAndDragDirection) {
  PointerAt({270, 480});
  EXPECT_EQ(InputNormalized::GetMousePos(), glm::vec2(0.25f, 0.25f));
  PointerAt({1080, 0});
  EXPECT_EQ(InputNormalized::GetMousePos(), glm::vec2(1.0f, 0.0f));

  PointerAt({300, 300});
  struct Case {
    glm::vec2 click, out;
  };
  // Each axis gives the sign of pointer minus click: from (400, 200) to (300, 300) is -100 and
  // +100, hence (-1, 1), and an axis that has not moved gives 0.
  for (const Case& c : {Case{{400, 200}, {-1, 1}}, Case{{200, 400}, {1, -1}}, Case{{300, 300}, {0, 0}},
                        Case{{300, 100}, {0, 1}}})
    EXPECT_EQ(InputExtensionMethods::GetDragDirection(c.click), c.out) << c.click.x << "," << c.click.y;
}

TEST_F(PointerScene, CounterStepLeavesItsTextAlone) {
  auto* text = engine::SceneObject::Create("Label", &canvas->GetTransform())->AddComponent<engine::ui::Text>();
  text->SetText("10");
  CounterAnimationWithStep counter(10, 20, 2, text);
  counter.UpdateStep();
  EXPECT_EQ(text->GetText(), "10");
  EXPECT_EQ(counter.StartValue(), 10);
  EXPECT_EQ(counter.EndValue(), 20);
  EXPECT_EQ(counter.Step(), 2);
}
