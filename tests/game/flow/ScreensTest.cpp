// The screens around a level: tap to start, the finish flow and its screens, the counters, the
// progress bar and the click hint, built from object descriptions in a level of a small game.

#include <gmock/gmock.h>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/data/SceneFile.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/flow/ClickTutoralUi.h"
#include "game/flow/FinishLevelHandler.h"
#include "game/flow/FinishView.h"
#include "game/flow/StartMenu.h"
#include "game/flow/UiProgressView.h"
#include "game/framework/SignalBus.h"
#include "game/framework/Signals.h"
#include "tests/game/flow/FlowFixture.h"

using namespace flowtest;
using game::framework::FinishSignal;

namespace {

// Counts the level start signals on the bus, so the tests can tell one start from several.
class StartRecorder : public game::framework::InjectedMono {
 public:
  int starts = 0;
  void OnSyncStart() override { SignalBus->Sub<&StartRecorder::OnStart>(this); }
  const char* KindName() const override { return "StartRecorder"; }

 private:
  void OnStart(const game::framework::OnStartLevel&) { ++starts; }
};

class ScreensTest : public FlowFixture {
 protected:
  // Objects here are made from text that names components by kind, so the kinds have to be
  // registered before the first one is made.
  ScreensTest() { game::flow::RegisterKinds(); }

  // A game of three scenes, in level 1 after its start-up.
  void OpenLevel() {
    MakeGame(3);
    Open(1);
  }
  // Makes an object, with its children, from a JSON description. If that fails, the loader's own
  // error text goes into the test failure.
  engine::SceneObject* Make(const std::string& json) {
    std::string error;
    engine::SceneObject* o = engine::data::InstantiateText(json, nullptr, &error);
    EXPECT_NE(o, nullptr) << error;
    return o;
  }
  // Looks up a descendant by a path relative to the object. Inactive objects are found too, which
  // the tests need for hidden screens.
  static engine::SceneObject* Child(engine::SceneObject* o, const char* path) {
    engine::Transform* t = o->GetTransform().Find(path);
    EXPECT_NE(t, nullptr) << path;
    return t ? &t->Owner() : nullptr;
  }
  static std::string TextOf(engine::SceneObject* o, const char* path) {
    return Child(o, path)->GetComponent<engine::ui::Text>()->GetText();
  }
  // Fetched anew on every call and not kept, because each scene has its own container and a scene
  // change replaces the bus.
  game::framework::SignalBus& Bus() { return game::framework::MonoDI::Instance()->Bus(); }
  // Reads the stored balance, not a value held by a component; an absent key counts as 0.
  int Money() { return engine.GetSettings().GetInt("PlayerMoney", 0); }
  // Turns seconds into whole frames of 1/60 s: 1.9 s is 114 frames, 0.2 s is 12. Adding a half
  // rounds to the nearest frame, where the cast alone would lose one if the product fell just
  // below a whole number.
  void Seconds(float s) { Step(static_cast<int>(s * 60.0f + 0.5f)); }
};

// ---- Start menu ----

class StartMenuTest : public ScreensTest {
 protected:
  game::flow::StartMenu* menu = nullptr;
  engine::SceneObject* overlay = nullptr;
  StartRecorder* recorder = nullptr;

  void Build(bool isTap = true) {
    OpenLevel();
    // Made before the menu, so that it is already listening if the menu starts the level in its
    // first frame.
    recorder = engine::SceneObject::Create("Recorder")->AddComponent<StartRecorder>();
    // The overlay is described as inactive, so a test can see the frame in which the menu shows
    // it. IsTap is spliced in as a bare JSON true or false, not as a string.
    auto* o = Make(std::string(R"({"name": "StartMenu", "components": [{"kind": "StartMenu", "_view": {"$ref": "overlay"}, "IsTap": )") +
                   (isTap ? "true" : "false") + R"(}], "children": [{"id": "overlay", "name": "Overlay", "active": false}]})");
    menu = o->GetComponent<game::flow::StartMenu>();
    overlay = Child(o, "Overlay");
  }
};

TEST_F(StartMenuTest, AReleaseAnywhereStartsTheLevelOnce) {
  Build();
  Step(1);  // the menu's first frame
  EXPECT_FALSE(overlay->ActiveSelf());
  // The overlay only appears in the menu's second frame.
  Step(1);
  EXPECT_TRUE(overlay->ActiveSelf());

  engine.GetInput().QueuePress({500, 900});
  // Holding for several frames shows that the start waits for the release, not for a length of
  // time.
  Step(3);
  EXPECT_EQ(recorder->starts, 0) << "a press alone does not start";
  engine.GetInput().QueueRelease({12, 30});  // far from where it went down
  Step(1);
  EXPECT_EQ(recorder->starts, 1);
  EXPECT_FALSE(overlay->ActiveSelf());
  EXPECT_FALSE(menu->GetSceneObject().ActiveSelf());
  // The menu object is switched off by now, so further taps must not fire the signal again.
  for (int i = 0; i < 3; ++i) {
    engine.GetInput().QueuePress({100, 100});
    Step(1);
    engine.GetInput().QueueRelease({100, 100});
    Step(1);
  }
  EXPECT_EQ(recorder->starts, 1);
}

TEST_F(StartMenuTest, AReleaseInTheFirstFrameStartsBeforeTheOverlayShows) {
  Build();
  // Press and release are both queued before the first frame, so the menu gets the whole tap
  // before its overlay is due.
  engine.GetInput().QueuePress({100, 100});
  engine.GetInput().QueueRelease({100, 100});
  Step(1);
  EXPECT_EQ(recorder->starts, 1);
  // The overlay would have been shown in the second frame; these steps prove that a start made
  // earlier prevents it.
  Step(3);
  EXPECT_FALSE(overlay->ActiveSelf());
}

TEST_F(StartMenuTest, WithoutTapsOnlyADirectCallStarts) {
  Build(false);
  Step(2);
  engine.GetInput().QueuePress({100, 100});
  Step(1);
  engine.GetInput().QueueRelease({100, 100});
  Step(1);
  EXPECT_EQ(recorder->starts, 0);
  EXPECT_TRUE(overlay->ActiveSelf());
  // With taps off, the level still starts by this call, which then hides the overlay just as a tap
  // does.
  menu->OnClick();
  EXPECT_EQ(recorder->starts, 1);
  EXPECT_FALSE(overlay->ActiveSelf());
}

// ---- Finish flow ----

std::string FinishScreens(float delayOnWin, float delayOnLose) {
  // Builds one finish screen. The references are paths that begin at the screen's own id, so the
  // same text serves both screens, and the button is tied by name to a method of the handler on
  // the "finish" object.
  auto screen = [](const char* id, const char* name, const char* method) {
    return std::string(R"({"id": ")") + id + R"(", "name": ")" + name + R"(", "components": [{"kind": "FinishView",
        "_view": {"$ref": ")" + id + R"(/View"}, "_earn": {"$ref": ")" + id + R"(/View/Earn"},
        "_earnText": {"$ref": ")" + id + R"(/View/Earn/Amount"}, "_levelText": {"$ref": ")" + id + R"(/View/Title"},
        "_onPress": [{"Target": {"$ref": "finish"}, "Method": ")" + method + R"("}]}],
      "children": [{"name": "View", "children": [{"name": "Title", "components": [{"kind": "Text"}]},
        {"name": "Earn", "children": [{"name": "Amount", "components": [{"kind": "Text"}]}]}]}]})";
  };
  // The handler is the parent of both screens and refers to them by id. Success leads to
  // OnPressNext and Fail to OnPressReplay. The delays are written as plain JSON numbers.
  return R"({"id": "finish", "name": "Finish", "components": [{"kind": "FinishLevelHandler",
      "_success": {"$ref": "success"}, "_fail": {"$ref": "fail"}, "_delayOnWin": )" +
         std::to_string(delayOnWin) + R"(, "_delayOnLose": )" + std::to_string(delayOnLose) + R"(}],
    "children": [)" + screen("success", "Success", "OnPressNext") + "," + screen("fail", "Fail", "OnPressReplay") + "]}";
}

class FinishFlowTest : public ScreensTest {
 protected:
  engine::SceneObject* finish = nullptr;
  engine::SceneObject* success = nullptr;
  engine::SceneObject* fail = nullptr;

  // Every call opens the level again, so each case gets a new handler that has not yet seen a
  // finish.
  void Build(float delayOnWin = 2.0f, float delayOnLose = 2.0f) {
    OpenLevel();
    finish = Make(FinishScreens(delayOnWin, delayOnLose));
    success = Child(finish, "Success/View");
    fail = Child(finish, "Fail/View");
    // The description does not mark the views inactive, so finding them hidden here shows that the
    // components hide them as they are created, before any frame runs.
    EXPECT_FALSE(success->ActiveSelf());
    EXPECT_FALSE(fail->ActiveSelf());
  }
};

// One finish of a level: the signals fired, the stored progress, and what the opened screen, the
// balance and the analytics must show. A signal holds whether the level was won, the amount, and
// whether to show it.
struct FinishCase {
  const char* name;
  std::vector<FinishSignal> signals;  // fired in one frame
  std::optional<int> current, total;  // stored progress
  int money;                          // balance once the screen is open
  bool successShown, earnShown;
  std::string title, earnText;
  Lines analyticsAfterOpen;           // reports of the level besides its start
};

// The loss row stores 3 and 7 to keep two numbers apart: the title shows the total, "Level 7",
// while the failure report uses the level reached, "0003". Its amount text is filled in as "$10"
// although the Earn part stays hidden. A win adds no report here, because the level only counts as
// complete when the player moves on.
const FinishCase kFinishCases[] = {
    {"a win pays and shows the reward", {{true, 22, true}}, {}, {}, 22, true, true, "Level 1", "$22", {}},
    {"a win without shown points still pays", {{true, 22, false}}, {}, {}, 22, true, false, "Level 1", "$22", {}},
    {"a loss pays nothing and reports the level reached", {{false, 10, true}}, 3, 7, 0, false, false, "Level 7", "$10",
     {"fail 0003"}},
    {"two finishes in one frame: the first decides", {{true, 22, true}, {false, 0, false}}, {}, {}, 22, true, true,
     "Level 1", "$22", {}},
    {"a win after a loss is ignored", {{false, 0, false}, {true, 22, true}}, {}, {}, 0, false, false, "Level 1", "$0",
     {"fail 0001"}},
};

TEST_F(FinishFlowTest, TheFirstFinishOfTheSceneDecides) {
  for (const FinishCase& c : kFinishCases) {
    SCOPED_TRACE(c.name);
    // Progress and balance are set before the level opens, and the balance is cleared so that the
    // reward of an earlier row does not add up.
    Store("CurrentScene", c.current);
    Store("TotalFinishedScenes", c.total);
    Store("PlayerMoney", std::nullopt);
    Build();
    const size_t reportsBefore = Analytics().size();
    // Starts after Build, so only warnings caused by the signals are counted.
    engine::LogCapture log;
    for (const FinishSignal& s : c.signals) Bus().Fire(s);
    // Every signal after the first is ignored with one warning, so two signals give one and a
    // single signal gives none.
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), static_cast<int>(c.signals.size()) - 1);
    if (c.signals.size() > 1) {
      EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Ignore second time call"));
    }
    // The delay is 2 s. The checks fall at 1.9 s and 2.1 s, a few frames to either side of it.
    Seconds(1.9f);
    EXPECT_FALSE(success->ActiveSelf() || fail->ActiveSelf()) << "the screen waits for its delay";
    // The reward is paid when the screen opens, not when the signal arrives.
    EXPECT_EQ(Money(), 0);
    Seconds(0.2f);

    EXPECT_EQ(Money(), c.money);
    EXPECT_EQ(success->ActiveSelf(), c.successShown);
    EXPECT_EQ(fail->ActiveSelf(), !c.successShown);
    engine::SceneObject* shown = c.successShown ? success : fail;
    EXPECT_EQ(Child(shown, "Earn")->ActiveSelf(), c.earnShown);
    EXPECT_EQ(TextOf(shown, "Earn/Amount"), c.earnText);
    EXPECT_EQ(TextOf(shown, "Title"), c.title);
    Lines reports = Analytics();
    EXPECT_EQ(Lines(reports.begin() + static_cast<long>(reportsBefore), reports.end()), c.analyticsAfterOpen);
  }
}

TEST_F(FinishFlowTest, AWinWaitsForTheWinsDelayAndALossForTheLosses) {
  struct Case {
    bool win;
    float delayOnWin, delayOnLose;
  };
  // The two delays always differ and are tried both ways round, so using the wrong one fails. A
  // win with 1 and 3 must be closed at 0.9 s and open at 1.1 s; the loss's delay would leave it
  // closed.
  for (const Case& c : {Case{true, 1.0f, 3.0f}, Case{false, 1.0f, 3.0f}, Case{true, 3.0f, 1.0f}, Case{false, 3.0f, 1.0f}}) {
    SCOPED_TRACE(testing::Message() << (c.win ? "win" : "loss") << " " << c.delayOnWin << "/" << c.delayOnLose);
    Build(c.delayOnWin, c.delayOnLose);
    engine::SceneObject* screen = c.win ? success : fail;
    const float delay = c.win ? c.delayOnWin : c.delayOnLose;
    Bus().Fire(FinishSignal{c.win, 22, true});
    Seconds(delay - 0.1f);
    EXPECT_FALSE(screen->ActiveSelf());
    Seconds(0.2f);
    EXPECT_TRUE(screen->ActiveSelf());
  }
}

TEST_F(FinishFlowTest, ANoDelayScreenOpensOneFrameLater) {
  Build(0.0f, 0.0f);
  Bus().Fire(FinishSignal{true, 22, true});
  // Even with a delay of zero, nothing opens or pays inside the Fire call itself; the handler
  // waits for the next frame.
  EXPECT_FALSE(success->ActiveSelf());
  EXPECT_EQ(Money(), 0);
  Step(1);
  EXPECT_TRUE(success->ActiveSelf());
  EXPECT_EQ(Money(), 22);
}

TEST_F(FinishFlowTest, TheScreensButtonsMoveOnOrReplay) {
  Build(0.0f, 0.0f);
  Bus().Fire(FinishSignal{true, 22, true});
  Step(1);
  // Calls the view directly in place of a click. Its _onPress entry leads to OnPressNext, which
  // counts the level and asks for the next one.
  Child(finish, "Success")->GetComponent<game::flow::FinishView>()->OnCollect();
  Step(2);  // the load, then the new level's start-up
  EXPECT_EQ(Active(), 2);
  EXPECT_EQ(Stored("TotalFinishedScenes"), 2);
  EXPECT_EQ(Analytics().back(), "start 0002");

  // The first set of screens belonged to level 1 and went with it, so the loss needs a new handler
  // in level 2.
  finish = Make(FinishScreens(0.0f, 0.0f));  // the new level's screens
  Bus().Fire(FinishSignal{false, 0, false});
  Step(1);
  Child(finish, "Fail")->GetComponent<game::flow::FinishView>()->OnCollect();
  Step(2);
  EXPECT_EQ(Active(), 2);
  // The loss gives two "fail 0002" lines: one when the finish flow reports the failure, one when
  // the replay restarts the level. The replay does not count a level, so its start is again 0002.
  EXPECT_THAT(Analytics(), ::testing::ElementsAre("init", "start 0001", "complete 0001", "start 0002", "fail 0002", "fail 0002",
                                                  "start 0002"));
}

TEST_F(FinishFlowTest, ALoadDuringTheDelayDropsThePendingScreen) {
  Build();
  Bus().Fire(FinishSignal{true, 22, true});
  // The load takes place at the end of the first frame, long before the 2 s delay is over.
  engine.Scenes().LoadScene(2);
  Seconds(3.0f);
  EXPECT_EQ(Active(), 2);
  // The reward is tied to the opening of the screen, so dropping the screen also drops the
  // payment.
  EXPECT_EQ(Money(), 0);
}

// ---- Counters and panels ----

TEST_F(ScreensTest, TheLevelTextShowsThePlayersLevelNumber) {
  struct Case {
    std::optional<int> total;
    bool prefix;
    // An absent total reads as level 1. The number is the running total, so it can pass the three
    // scenes of this game, as 12 does.
    const char* text;
  } cases[] = {{{}, true, "LEVEL 1"}, {{}, false, "1"}, {12, true, "LEVEL 12"}, {12, false, "12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Store("TotalFinishedScenes", c.total);
    OpenLevel();
    // The "?" must be gone without a single frame being run, so the text is filled in while the
    // object is created.
    auto* o = Make(std::string(R"({"name": "Level", "components": [{"kind": "Text", "Text": "?"}, {"kind": "LevelText", "_usePrefix": )") +
                   (c.prefix ? "true" : "false") + "}]}");
    EXPECT_EQ(o->GetComponent<engine::ui::Text>()->GetText(), c.text);
  }
}

TEST_F(ScreensTest, TheMoneyPanelShowsTheBalanceDuringPlayOnly) {
  Store("PlayerMoney", 1500);
  OpenLevel();
  // The MoneyView sits on the parent and switches only the panel below it, so it can still hear
  // the start signal while the panel is hidden.
  auto* o = Make(R"({"name": "Money", "components": [{"kind": "MoneyView", "_root": {"$ref": "panel"}}],
    "children": [{"id": "panel", "name": "Panel", "children": [
      {"name": "Amount", "components": [{"kind": "Text"}, {"kind": "MoneyText"}]}]}]})");
  engine::SceneObject* panel = Child(o, "Panel");
  EXPECT_FALSE(panel->ActiveSelf());
  Bus().Fire(game::framework::OnStartLevel{});
  EXPECT_TRUE(panel->ActiveSelf());
  EXPECT_EQ(TextOf(o, "Panel/Amount"), "1500");  // plain digits, not the money label
  Bus().Fire(FinishSignal{false, 0, false});
  EXPECT_FALSE(panel->ActiveSelf());
}

TEST_F(ScreensTest, TheProgressBarFillsItsWidthByTheProgress) {
  OpenLevel();
  // The bar and its fill both start 300 wide and 40 high. The panel starts inactive, so the first
  // event has to show it.
  auto* o = Make(R"({"name": "Progress", "components": [{"kind": "UiProgressView", "_panel": {"$ref": "panel"}, "_viewBar": {"$ref": "panel/Bar"}}],
    "children": [{"id": "panel", "name": "Panel", "active": false, "children": [
      {"name": "Bar", "components": [{"kind": "RectTransform", "SizeDelta": [300, 40]},
        {"kind": "UiProgressViewBar", "_bar": {"$ref": "panel/Bar/Fill"}, "_currentLevelText": {"$ref": "panel/Bar/From"},
         "_nextLevelText": {"$ref": "panel/Bar/To"}}],
       "children": [{"name": "Fill", "components": [{"kind": "RectTransform", "SizeDelta": [300, 40]}, {"kind": "Image"}]},
                    {"name": "From", "components": [{"kind": "Text"}]}, {"name": "To", "components": [{"kind": "Text"}]}]}]}]})");
  auto* view = o->GetComponent<game::flow::UiProgressView>();
  auto* fill = Child(o, "Panel/Bar/Fill")->GetComponent<engine::ui::RectTransform>();
  // Half of 300 is 150. Only the width changes; the height stays 40.
  view->SignalOnEvent({true, 0.5f, 4, 5});
  EXPECT_TRUE(Child(o, "Panel")->ActiveSelf());
  EXPECT_FLOAT_EQ(fill->sizeDelta.x, 150.0f);
  EXPECT_FLOAT_EQ(fill->sizeDelta.y, 40.0f);
  EXPECT_EQ(TextOf(o, "Panel/Bar/From"), "4");
  EXPECT_EQ(TextOf(o, "Panel/Bar/To"), "5");
  // The width is taken from the full 300 each time, not from the current fill: 300 * 1.5 = 450,
  // where starting from 150 would give 225. The fill is updated although the same event hides the
  // panel.
  view->SignalOnEvent({false, 1.5f, 4, 5});  // not clamped
  EXPECT_FALSE(Child(o, "Panel")->ActiveSelf());
  EXPECT_FLOAT_EQ(fill->sizeDelta.x, 450.0f);
}

// ---- Click hint ----

class ClickHintTest : public ScreensTest {
 protected:
  engine::SceneObject* root = nullptr;
  engine::SceneObject* picture = nullptr;
  engine::SceneObject* tap = nullptr;
  engine::anim::Animator* animator = nullptr;

  // The pointer picture and the tap animation are separate objects, because the hint shows the
  // first at once and starts the second later.
  void Build() {
    OpenLevel();
    root = Make(R"({"name": "Hint", "components": [{"kind": "ClickTutoralUi", "_view": {"$ref": "pointer"}, "_animator1": {"$ref": "tap"}}],
      "children": [{"id": "pointer", "name": "Pointer", "components": [{"kind": "RectTransform"}]},
                   {"id": "tap", "name": "Tap", "components": [{"kind": "Animator"}]}]})");
    picture = Child(root, "Pointer");
    tap = Child(root, "Tap");
    animator = tap->GetComponent<engine::anim::Animator>();
  }
  // Both conditions are needed: an enabled animator on an inactive object does not play.
  bool Animating() { return tap->ActiveSelf() && animator->Enabled(); }
};

TEST_F(ClickHintTest, AStartAnimatesHalfASecondAfterTheLatestStart) {
  Build();
  EXPECT_FALSE(picture->ActiveSelf());
  EXPECT_FALSE(Animating());
  Bus().Fire(game::framework::ClickTutorialSignal{true});
  EXPECT_TRUE(picture->ActiveSelf());
  Seconds(0.3f);
  Bus().Fire(game::framework::ClickTutorialSignal{true});
  // A second start begins the half second again. The time is now 0.65 s after the first start but
  // only 0.35 s after the second, and 0.2 s more makes it 0.55 s.
  Seconds(0.35f);  // 0.65 s after the first start
  EXPECT_FALSE(Animating());
  Seconds(0.2f);
  EXPECT_TRUE(Animating());

  Bus().Fire(game::framework::ClickTutorialSignal{false});
  EXPECT_FALSE(picture->ActiveSelf());
  EXPECT_FALSE(Animating());
}

TEST_F(ClickHintTest, APositionSignalMovesEvenTheHiddenPicture) {
  Build();
  // Only x and y reach the anchored position; the third component, 9, is dropped. The picture
  // stays hidden but will be in place when it is shown.
  Bus().Fire(game::framework::ClickTutorialAnchorPositionSignal{false, {120, -40, 9}});
  EXPECT_FALSE(picture->ActiveSelf());
  EXPECT_EQ(picture->GetComponent<engine::ui::RectTransform>()->anchoredPosition, glm::vec2(120, -40));
}

TEST_F(ClickHintTest, AStopDoesNotCancelAPendingStart) {
  Build();
  root->GetComponent<game::flow::ClickTutoralUi>()->Show(true);
  Seconds(0.2f);
  root->GetComponent<game::flow::ClickTutoralUi>()->Show(false);
  // 0.6 s after the start, the half second is over and the animation runs, while the picture stays
  // hidden by the stop.
  Seconds(0.4f);
  EXPECT_TRUE(Animating());
  EXPECT_FALSE(picture->ActiveSelf());
}

}  // namespace
