// The shipped screen template in a small game: every level scene is the system object and the
// "GameScreens" template, loaded whole as a level file is; the player taps, wins or loses and
// presses the screens' buttons with the pointer.

#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/flow/RegisterKinds.h"
#include "game/framework/SignalBus.h"
#include "game/framework/Signals.h"
#include "game/level/LevelFraming.h"
#include "game/level/RegisterKinds.h"
#include "tests/game/flow/FlowFixture.h"

using namespace flowtest;
using game::framework::FinishSignal;

namespace {

// One text serves for every level, so what differs between levels on screen, such as "LEVEL 1" and
// "LEVEL 2", comes from the active scene's index and not from the scene's content.
constexpr const char* kLevel = R"({"name": "level", "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 1, -10], "components": [{"kind": "Camera"}]},
  {"name": "System", "components": [{"kind": "MonoDI"}, {"kind": "WaitSystem"},
    {"kind": "SystemConfigs", "GeneralConfigs": {}, "AnimationConfigs": {}}, {"kind": "SceneProgression"},
    {"kind": "MoneySystem"}, {"kind": "AnalyticsHandler"}]},
  {"template": "GameScreens"}]})";

class GameScreensTest : public FlowFixture {
 protected:
  GameScreensTest() {
    game::level::RegisterKinds();
    engine::data::Assets::SetRoot(std::string(ROPEPOSE_SOURCE_DIR) + "/assets");
    engine.Scenes().SetBuildList({"boot", "level1", "level2"});
    // The build list holds plain names, not files. This loader ignores which one is asked for and
    // uses the path only for error messages. It has to be installed before Open(1) loads a scene.
    engine.Scenes().SetLoader([](engine::Scene& scene, const std::string& path, std::string& error) {
      return engine::data::LoadSceneText(scene, kLevel, path, error);
    });
    Open(1);
  }

  // Looked up anew on each call, because loading a level replaces the objects and a kept pointer
  // would belong to the old scene.
  engine::SceneObject* Screens() { return engine.Scenes().GetActiveScene()->FindRoot("GameScreens"); }
  engine::SceneObject* At(const char* path) {
    engine::Transform* t = Screens()->GetTransform().Find(path);
    EXPECT_NE(t, nullptr) << path;
    return t ? &t->Owner() : nullptr;
  }
  bool Shown(const char* path) { return At(path)->ActiveInHierarchy(); }
  std::string TextAt(const char* path) { return At(path)->GetComponent<engine::ui::Text>()->GetText(); }
  // A press and a release over the element.
  void Tap(const char* path) {
    // The centre is taken once, before the press, so press and release land on the same point even
    // if the element moves or hides in between. Each gets its own step, so the two are handled in
    // separate frames.
    const glm::vec2 p = At(path)->GetComponent<engine::ui::RectTransform>()->WorldRect().Center();
    engine.GetInput().QueuePress(p);
    Step(1);
    engine.GetInput().QueueRelease(p);
    Step(1);
  }
  void TapToStart() {
    engine.GetInput().QueuePress({270, 300});
    Step(1);
    engine.GetInput().QueueRelease({270, 300});
    Step(1);
  }
  // Goes through the current MonoDI instance, so after a level change the signal reaches the new
  // scene's bus.
  game::framework::SignalBus& Bus() { return game::framework::MonoDI::Instance()->Bus(); }
};

TEST_F(GameScreensTest, TheLevelOpensOnTheStartOverlay) {
  Step(1);
  EXPECT_TRUE(Shown("StartMenu/Overlay"));
  EXPECT_EQ(TextAt("LevelText"), "LEVEL 1");
  for (const char* hidden : {"GameScreen/View", "Money/Panel", "Settings/Open", "Settings/Panel", "Success/View",
                             "Fail/View", "Tutorial/Hand", "ClickHint/Pointer"})
    EXPECT_FALSE(Shown(hidden)) << hidden;

  TapToStart();
  EXPECT_FALSE(Shown("StartMenu/Overlay"));
  for (const char* shown : {"GameScreen/View", "Money/Panel", "Settings/Open"}) EXPECT_TRUE(Shown(shown)) << shown;
  EXPECT_EQ(TextAt("Money/Panel/Amount"), "0");
}

TEST_F(GameScreensTest, AWinPaysAndNextLeadsToTheFollowingLevel) {
  TapToStart();
  Bus().Fire(FinishSignal{true, 22, true});
  EXPECT_FALSE(Shown("GameScreen/View"));
  EXPECT_FALSE(Shown("Money/Panel"));
  // The play screens are gone as soon as Fire returns, but the result view is looked for only
  // after these 122 steps.
  Step(2 * 60 + 2);
  ASSERT_TRUE(Shown("Success/View"));
  EXPECT_EQ(TextAt("Success/View/Card/Earn/Amount"), "$22");
  EXPECT_EQ(TextAt("Success/View/Card/Title"), "Level 1");
  // The 22 carried by the signal is both shown on the card and added to the stored money, which
  // stood at 0.
  EXPECT_EQ(Stored("PlayerMoney"), 22);

  Tap("Success/View/Card/Button");
  Step(1);
  EXPECT_EQ(Active(), 2);
  EXPECT_EQ(TextAt("LevelText"), "LEVEL 2");
  EXPECT_EQ(Analytics().back(), "start 0002");
}

TEST_F(GameScreensTest, ALossOffersAReplay) {
  TapToStart();
  Bus().Fire(FinishSignal{false, 0, false});
  Step(2 * 60 + 2);
  ASSERT_TRUE(Shown("Fail/View"));
  EXPECT_FALSE(Shown("Success/View"));
  Tap("Fail/View/Card/Button");
  Step(2);  // the reloaded level's first frame, then its overlay
  EXPECT_EQ(Active(), 1);
  // "fail 0001" appears twice: the loss writes it once and leaving through the replay button
  // writes it again. The test below replays without a loss and gets a single one.
  EXPECT_EQ(Analytics(), (Lines{"init", "start 0001", "fail 0001", "fail 0001", "start 0001"}));
  EXPECT_TRUE(Shown("StartMenu/Overlay"));
}

TEST_F(GameScreensTest, TheReplayButtonRestartsDuringPlay) {
  TapToStart();
  Tap("GameScreen/View/Replay");
  Step(1);
  EXPECT_EQ(Active(), 1);
  // Restarting in the middle of play counts as a failed attempt, so a "fail" line stands between
  // the two starts.
  EXPECT_EQ(Analytics(), (Lines{"init", "start 0001", "fail 0001", "start 0001"}));
}

TEST_F(GameScreensTest, LongWaitsLoadAndNegativeOnesAreRefused) {
  // A finish screen may wait, and a demonstration take, as long as a level wants; only times
  // below zero are wrong.
  struct Case {
    const char* component;
    const char* refused;  // the field named in the error, or nullptr when the scene loads
  } cases[] = {
      {R"({"kind": "FinishLevelHandler", "_delayOnWin": 90, "_delayOnLose": 600})", nullptr},
      {R"({"kind": "TutorialUi", "_clickTime": 75, "_moveTime": 3600})", nullptr},
      {R"({"kind": "FinishLevelHandler", "_delayOnLose": -0.5})", "/_delayOnLose: value -0.5 is below the least allowed, 0"},
      {R"({"kind": "TutorialUi", "_moveTime": -1})", "/_moveTime: value -1 is below the least allowed, 0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    engine::Scene& staged = engine.Scenes().CreateScene("authored" + std::to_string(n++));
    engine::LogCapture quiet;  // a staged scene without its container
    std::string error;
    const bool loaded = engine::data::LoadSceneText(
        staged, std::string(R"({"objects": [{"name": "Screens", "components": [)") + c.component + "]}]}", "authored.json", error);
    EXPECT_EQ(loaded, c.refused == nullptr) << error;
    if (c.refused) EXPECT_NE(error.find(c.refused), std::string::npos) << error;
  }
}

}  // namespace

// The target card opens full size on a tap and closes on the next; while it is open the press
// lands on it, not on the level below.
TEST_F(GameScreensTest, TheTargetCardOpensFullSizeOnATapAndClosesOnTheNext) {
  TapToStart();
  const glm::vec2 screen(engine.ScreenSize());
  const glm::vec2 scene = screen * glm::vec2(0.5f, 0.35f);
  EXPECT_FALSE(engine::ui::EventSystem::IsPointerOverUi(scene));
  const engine::ui::Rect small = At("GameScreen/View/PoseCard")->GetComponent<engine::ui::RectTransform>()->WorldRect();
  Tap("GameScreen/View/PoseCard");
  ASSERT_TRUE(Shown("TargetCard/View"));
  Step(1);
  const engine::ui::Rect open = At("TargetCard/View/Card")->GetComponent<engine::ui::RectTransform>()->WorldRect();
  EXPECT_TRUE(open.Width() >= 0.85f * screen.x || open.Height() >= 0.85f * screen.y) << open.Width() << "x" << open.Height();
  EXPECT_LE(open.Width(), screen.x);
  EXPECT_LE(open.Height(), screen.y);
  EXPECT_NEAR(open.Width() / open.Height(), small.Width() / small.Height(), 0.01f);
  EXPECT_TRUE(engine::ui::EventSystem::IsPointerOverUi(scene));
  Tap("TargetCard/View");
  EXPECT_FALSE(Shown("TargetCard/View"));
  EXPECT_FALSE(engine::ui::EventSystem::IsPointerOverUi(scene));
  // Open again, then the level ends: the card closes with the rest of the HUD.
  Tap("GameScreen/View/PoseCard");
  EXPECT_TRUE(Shown("TargetCard/View"));
  Bus().Fire(FinishSignal{true, 22, true});
  EXPECT_FALSE(Shown("TargetCard/View"));
}

// Turned sideways, the HUD goes to the sides (nothing in the middle third of the width) with no
// element over another; with a notch's inset at the top, none of it goes under the notch; turned
// back, every element is where it was.
TEST_F(GameScreensTest, TheHudTakesTheSidesInLandscapeAndKeepsOutOfTheInsets) {
  TapToStart();
  const char* hud[] = {"LevelText", "Settings/Open", "GameScreen/View/Replay", "GameScreen/View/PoseCard", "Money/Panel"};
  auto rect = [&](const char* path) {
    engine::Scene* s = engine.Scenes().GetActiveScene();
    for (auto* c : s->FindAll<engine::ui::Canvas>(true))
      if (c->IsRootCanvas()) c->UpdateLayout();
    return At(path)->GetComponent<engine::ui::RectTransform>()->WorldRect();
  };
  std::vector<engine::ui::Rect> portrait;
  for (const char* p : hud) portrait.push_back(rect(p));
  for (glm::ivec2 size : {glm::ivec2(1920, 1080), glm::ivec2(2340, 1080), glm::ivec2(2048, 1536)})
    for (float top : {0.0f, 47.0f}) {
      SCOPED_TRACE(testing::Message() << size.x << "x" << size.y << ", top inset " << top);
      engine.SetScreenSize(size);
      engine::ui::Canvas::SetSafeAreaInsets({0, 0, top, 0});
      Step(1);
      std::vector<engine::ui::Rect> rects;
      for (const char* p : hud) {
        const engine::ui::Rect r = rect(p);
        EXPECT_TRUE(r.max.x < size.x / 3.0f || r.min.x > size.x * 2.0f / 3.0f) << p << " reaches the middle";
        EXPECT_LE(r.max.y, size.y - top + 0.01f) << p << " goes under the inset";
        EXPECT_GE(r.min.x, 0.0f) << p;
        for (size_t i = 0; i < rects.size(); ++i)
          EXPECT_FALSE(r.min.x < rects[i].max.x && r.max.x > rects[i].min.x && r.min.y < rects[i].max.y && r.max.y > rects[i].min.y)
              << p << " lies over " << hud[i] << " (" << r.min.y << ".." << r.max.y << " against " << rects[i].min.y << ".." << rects[i].max.y << ")";
        rects.push_back(r);
      }
    }
  engine::ui::Canvas::SetSafeAreaInsets(glm::vec4(0.0f));
  engine.SetScreenSize({540, 960});
  Step(1);
  for (size_t i = 0; i < std::size(hud); ++i) {
    const engine::ui::Rect r = rect(hud[i]);
    EXPECT_NEAR(r.min.x, portrait[i].min.x, 0.01f) << hud[i];
    EXPECT_NEAR(r.max.y, portrait[i].max.y, 0.01f) << hud[i];
  }
}

// At every screen size and every interface size the text size setting offers, no element of the
// HUD lies over another, the hint and skip buttons too (laid out before they first show), and
// every one stays on the screen.
TEST_F(GameScreensTest, TheHudHoldsAtEveryScreenAndInterfaceSize) {
  TapToStart();
  const char* hud[] = {"LevelText", "Settings/Open", "GameScreen/View/Replay", "GameScreen/View/PoseCard",
                       "Money/Panel", "PlayAids/Hint", "PlayAids/Skip"};
  for (glm::ivec2 size : {glm::ivec2(540, 960), glm::ivec2(1080, 2520), glm::ivec2(1536, 2048), glm::ivec2(960, 540),
                          glm::ivec2(2340, 1080), glm::ivec2(2048, 1536)})
    for (float scale : {1.0f, 1.25f, 1.5f}) {
      SCOPED_TRACE(testing::Message() << size.x << "x" << size.y << " at " << scale * 100.0f << " %");
      engine.SetScreenSize(size);
      engine::ui::Canvas::SetInterfaceScale(scale);
      Step(1);
      for (auto* c : engine.Scenes().GetActiveScene()->FindAll<engine::ui::Canvas>(true))
        if (c->IsRootCanvas()) c->UpdateLayout();
      std::vector<engine::ui::Rect> rects;
      for (const char* p : hud) {
        const engine::ui::Rect r = At(p)->GetComponent<engine::ui::RectTransform>()->WorldRect();
        EXPECT_TRUE(r.min.x >= -0.01f && r.min.y >= -0.01f && r.max.x <= size.x + 0.01f && r.max.y <= size.y + 0.01f)
            << p << " leaves the screen";
        for (size_t i = 0; i < rects.size(); ++i)
          EXPECT_FALSE(r.min.x < rects[i].max.x && r.max.x > rects[i].min.x && r.min.y < rects[i].max.y && r.max.y > rects[i].min.y)
              << p << " lies over " << hud[i] << " (" << r.min.y << ".." << r.max.y << " against " << rects[i].min.y << ".." << rects[i].max.y << ")";
        rects.push_back(r);
      }
    }
  engine::ui::Canvas::SetInterfaceScale(1.0f);
}

// A build of many levels: on a portrait and a landscape screen, at 100 and 150 %, every level's
// card lies inside the level select's grid, on the screen, clear of the others and of BACK.
TEST_F(GameScreensTest, EveryLevelCardFitsTheScreenAtEverySize) {
  std::vector<std::string> build{"boot"};
  for (int i = 1; i <= 40; ++i) build.push_back("level" + std::to_string(i));
  engine.Scenes().SetBuildList(build);
  Tap("StartMenu/Overlay/Levels");
  ASSERT_TRUE(Shown("LevelSelect/View"));
  for (glm::ivec2 size : {glm::ivec2(540, 960), glm::ivec2(1080, 2520), glm::ivec2(960, 540), glm::ivec2(2340, 1080)})
    for (float scale : {1.0f, 1.5f}) {
      SCOPED_TRACE(testing::Message() << size.x << "x" << size.y << " at " << scale * 100.0f << " %");
      engine.SetScreenSize(size);
      engine::ui::Canvas::SetInterfaceScale(scale);
      Step(2);
      for (auto* c : engine.Scenes().GetActiveScene()->FindAll<engine::ui::Canvas>(true))
        if (c->IsRootCanvas()) c->UpdateLayout();
      const engine::ui::Rect grid = At("LevelSelect/View/Grid")->GetComponent<engine::ui::RectTransform>()->WorldRect();
      const engine::ui::Rect back = At("LevelSelect/View/Back")->GetComponent<engine::ui::RectTransform>()->WorldRect();
      EXPECT_TRUE(grid.min.x >= 0.0f && grid.min.y >= 0.0f && grid.max.x <= size.x && grid.max.y <= size.y);
      auto over = [](const engine::ui::Rect& a, const engine::ui::Rect& b) {
        return a.min.x < b.max.x - 0.01f && a.max.x > b.min.x + 0.01f && a.min.y < b.max.y - 0.01f && a.max.y > b.min.y + 0.01f;
      };
      std::vector<engine::ui::Rect> cards;
      for (int level = 1; level <= 40; ++level) {
        const std::string path = "LevelSelect/View/Grid/Level" + std::to_string(level);
        const engine::ui::Rect r = At(path.c_str())->GetComponent<engine::ui::RectTransform>()->WorldRect();
        EXPECT_TRUE(r.min.x >= grid.min.x - 0.01f && r.min.y >= grid.min.y - 0.01f && r.max.x <= grid.max.x + 0.01f &&
                    r.max.y <= grid.max.y + 0.01f)
            << "level " << level << " leaves the grid";
        EXPECT_FALSE(over(r, back)) << "level " << level << " lies under BACK";
        if (!cards.empty()) EXPECT_FALSE(over(r, cards.back())) << "level " << level << " lies over the one before";
        cards.push_back(r);
      }
      // The cards are no smaller than the room asks: the last row reaches the grid's bottom or
      // the widest row its sides.
      float low = 1e9f, left = 1e9f, right = -1e9f;
      for (const engine::ui::Rect& r : cards) {
        low = std::min(low, r.min.y);
        left = std::min(left, r.min.x);
        right = std::max(right, r.max.x);
      }
      EXPECT_TRUE(low - grid.min.y < 0.2f * grid.Height() || right - left > 0.8f * grid.Width());
    }
  engine::ui::Canvas::SetInterfaceScale(1.0f);
}

namespace {

constexpr const char* kFramedLevel = R"({"name": "level", "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0.2, -8.5], "components": [{"kind": "Camera", "FieldOfView": 50}]},
  {"name": "System", "components": [{"kind": "MonoDI"}, {"kind": "WaitSystem"},
    {"kind": "SystemConfigs", "GeneralConfigs": {}, "AnimationConfigs": {}}, {"kind": "SceneProgression"},
    {"kind": "MoneySystem"}, {"kind": "AnalyticsHandler"}]},
  {"template": "GameScreens"},
  {"template": "Character", "name": "Hero", "position": [0, -1.7, 0]},
  {"template": "WinchGroup", "children": [{"template": "WinchRig", "name": "Left Winch", "position": [-2.0, 2.8, 0]},
                                          {"template": "WinchRig", "name": "Right Winch", "position": [2.0, 2.8, 0]}]},
  {"name": "Framing", "components": [{"kind": "LevelFraming"}]}]})";

class FramedLevelTest : public FlowFixture {
 protected:
  FramedLevelTest() {
    game::level::RegisterKinds();
    engine::data::Assets::SetRoot(std::string(ROPEPOSE_SOURCE_DIR) + "/assets");
    engine.Scenes().SetBuildList({"boot", "level1"});
    engine.Scenes().SetLoader([](engine::Scene& scene, const std::string& path, std::string& error) {
      return engine::data::LoadSceneText(scene, kFramedLevel, path, error);
    });
    Open(1);
  }
  // The screen box of the level's contents as the main camera shows them.
  engine::ui::Rect Contents() {
    engine::ui::Rect r{glm::vec2(1e9f), glm::vec2(-1e9f)};
    auto* camera = engine::render::Camera::Main();
    for (const auto& [lo, hi] : game::level::LevelFraming::ContentBoxes(*engine.Scenes().GetActiveScene()))
      for (int i = 0; i < 8; ++i) {
        const glm::vec2 s(camera->WorldToScreenPoint({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z}));
        r.min = glm::min(r.min, s);
        r.max = glm::max(r.max, s);
      }
    return r;
  }
};

}  // namespace

// A rotation or a resize frames the level again at once: on every screen the contents lie on it
// and fill the free area's width or height (on a landscape screen, the height between the HUD's
// columns); turned back, the camera is where it was.
TEST_F(FramedLevelTest, ARotationFramesTheLevelAgain) {
  const glm::vec3 portrait = engine::render::Camera::Main()->GetTransform().Position();
  for (glm::ivec2 size : {glm::ivec2(960, 540), glm::ivec2(2340, 1080), glm::ivec2(2048, 1536), glm::ivec2(1080, 2520)}) {
    SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
    engine.SetScreenSize(size);
    Step(1);
    const engine::ui::Rect r = Contents();
    EXPECT_GE(r.min.x, 0.0f);
    EXPECT_GE(r.min.y, 0.0f);
    EXPECT_LE(r.max.x, size.x);
    EXPECT_LE(r.max.y, size.y);
    if (size.x > size.y) {
      EXPECT_GT(r.Height(), 0.8f * size.y);
    }
  }
  engine.SetScreenSize({540, 960});
  Step(1);
  EXPECT_LT(glm::distance(engine::render::Camera::Main()->GetTransform().Position(), portrait), 1e-3f);
}

// The start overlay's words lie clear of the level at every screen and interface size: no winch,
// rope head or character under "TAP TO START" or the line on how to play.
TEST_F(FramedLevelTest, TheStartOverlaysWordsKeepOffTheLevel) {
  engine::SceneObject* screens = engine.Scenes().GetActiveScene()->FindRoot("GameScreens");
  ASSERT_NE(screens, nullptr);
  for (glm::ivec2 size : {glm::ivec2(540, 960), glm::ivec2(1080, 2340), glm::ivec2(1536, 2048), glm::ivec2(960, 540),
                          glm::ivec2(2340, 1080), glm::ivec2(2048, 1536)})
    for (float scale : {1.0f, 1.5f}) {
      SCOPED_TRACE(testing::Message() << size.x << "x" << size.y << " at " << scale * 100.0f << " %");
      engine.SetScreenSize(size);
      engine::ui::Canvas::SetInterfaceScale(scale);
      Step(1);
      for (auto* c : engine.Scenes().GetActiveScene()->FindAll<engine::ui::Canvas>(true))
        if (c->IsRootCanvas()) c->UpdateLayout();
      auto* camera = engine::render::Camera::Main();
      for (const char* path : {"StartMenu/Overlay/Title", "StartMenu/Overlay/Hint"}) {
        engine::Transform* t = screens->GetTransform().Find(path);
        ASSERT_NE(t, nullptr) << path;
        ASSERT_TRUE(t->Owner().ActiveInHierarchy()) << path;
        const engine::ui::Rect words = t->Owner().GetComponent<engine::ui::RectTransform>()->WorldRect();
        for (const auto& [lo, hi] : game::level::LevelFraming::ContentBoxes(*engine.Scenes().GetActiveScene())) {
          engine::ui::Rect r{glm::vec2(1e9f), glm::vec2(-1e9f)};
          for (int i = 0; i < 8; ++i) {
            const glm::vec2 s(camera->WorldToScreenPoint({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z}));
            r.min = glm::min(r.min, s);
            r.max = glm::max(r.max, s);
          }
          EXPECT_FALSE(words.min.x < r.max.x && words.max.x > r.min.x && words.min.y < r.max.y && words.max.y > r.min.y)
              << path << " lies over the level's contents at (" << r.min.x << ", " << r.min.y << ")-(" << r.max.x << ", "
              << r.max.y << ")";
        }
      }
    }
  engine::ui::Canvas::SetInterfaceScale(1.0f);
}
