// The screens come first: presses, drags and holds that start on the interface never reach the
// ropes, and the level stands still under the settings panel, a finish screen and a window that
// went away. Real levels, played in-process through the pointer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "game/character/AttachPoint.h"
#include "game/character/IKHandler.h"
#include "game/framework/MonoDI.h"
#include "game/framework/SignalBus.h"
#include "game/framework/Signals.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/RopeHandler.h"
#include "game/gameplay/RopeHead.h"
#include "game/services/SettingsHandler.h"
#include "tools/LevelSession.h"
#include "session/SolutionPlayer.h"
#include "session/SolutionScript.h"

namespace fs = std::filesystem;
using game::gameplay::KatushkaHandler;
using game::gameplay::KatushkaState;

namespace {

const std::string kBuildList = std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json";

struct WinchState {
  KatushkaState state;
  float rest;
  glm::vec3 head;
  bool operator==(const WinchState& o) const {
    return state == o.state && std::abs(rest - o.rest) < 1e-4f && glm::length(head - o.head) < 1e-3f;
  }
};

class ScreensInput : public ::testing::Test {
 protected:
  void Open(int level) {
    engine::Log::SetStderrEnabled(false);
    tools::SessionOptions o;
    o.buildList = kBuildList;
    o.level = level;
    o.dataDir = (fs::temp_directory_path() / ("ropepose-screens-" + std::to_string(getpid()))).string();
    fs::remove_all(o.dataDir);
    _session = std::make_unique<tools::LevelSession>(o);
    std::string error;
    ASSERT_TRUE(_session->Load(error)) << error;
    Frames(3);
    Tap({270, 384});  // the start overlay, clear of its buttons
    Frames(30);
  }
  ~ScreensInput() override { _session.reset(); }

  engine::Engine& E() { return _session->Engine(); }
  engine::Scene& S() { return *E().Scenes().GetActiveScene(); }
  void Frames(int n) { _session->Frames(_result, n); }
  void Tap(glm::vec2 p) {
    E().GetInput().QueuePress(p);
    Frames(1);
    E().GetInput().QueueRelease(p);
    Frames(1);
  }
  std::vector<WinchState> Winches() {
    std::vector<WinchState> out;
    for (auto* k : S().FindAll<KatushkaHandler>()) {
      auto* rope = k->GetComponent<game::gameplay::RopeHandler>();
      auto* head = k->GetSceneObject().GetTransform().Find("Head");
      out.push_back({k->State, rope ? rope->RopeStrain() : 0.0f, head ? head->Position() : glm::vec3(0.0f)});
    }
    return out;
  }
  KatushkaHandler* Winch(const char* name) {
    for (auto* k : S().FindAll<KatushkaHandler>())
      if (k->GetSceneObject().Name() == name) return k;
    return nullptr;
  }
  glm::vec2 ScreenOf(glm::vec3 world) { return glm::vec2(engine::render::Camera::Main()->WorldToScreenPoint(world)); }
  glm::vec2 CenterOf(const std::string& path) {
    engine::Transform* t = S().FindRoot("GameScreens")->GetTransform().Find(path);
    EXPECT_NE(t, nullptr) << path;
    return t ? t->Owner().GetComponent<engine::ui::RectTransform>()->WorldRect().Center() : glm::vec2(0.0f);
  }
  // Moves the camera sideways so that the head lies right under `screen`: what a press there
  // would grab if it reached the ropes.
  void HeadUnder(engine::Transform& head, glm::vec2 screen) {
    engine::render::Camera& camera = *engine::render::Camera::Main();
    for (int i = 0; i < 4; ++i) {
      glm::vec3 s = camera.WorldToScreenPoint(head.Position());
      float worldPerPixel = 2.0f * s.z * std::tan(glm::radians(camera.fieldOfView) * 0.5f) / E().ScreenSize().y;
      glm::vec2 d = (glm::vec2(s) - screen) * worldPerPixel;
      camera.GetTransform().SetPosition(camera.GetTransform().Position() + glm::vec3(d, 0.0f));
    }
  }
  // A press at `from`, a drag onto `to`, a hold there, a release there. Returns the game time
  // the hold ended at.
  double PressDragHold(glm::vec2 from, glm::vec2 to) {
    E().GetInput().QueuePress(from);
    Frames(1);
    for (int i = 1; i <= 20; ++i) {
      E().GetInput().QueueMove(from + (to - from) * (i / 20.0f));
      Frames(1);
    }
    Frames(40);
    const double held = E().GetTime().time;
    E().GetInput().QueueRelease(to);
    Frames(40);
    return held;
  }

  std::unique_ptr<tools::LevelSession> _session;
  tools::SessionResult _result;
};

TEST_F(ScreensInput, PressesThatStartOnTheScreensNeverReachTheRopes) {
  struct Case {
    const char* element;
    bool openSettings;
    bool finished;
  };
  for (Case c : {Case{"Settings/Panel", true, false}, Case{"Settings/Panel/Card/Privacy", true, false},
                 Case{"Settings/Open", false, false}, Case{"GameScreen/View/Replay", false, false},
                 Case{"Success/View/Card", false, true}, Case{"Fail/View/Card", false, true}}) {
    SCOPED_TRACE(c.element);
    Open(5);
    if (c.openSettings) {
      ASSERT_TRUE(_session->TapButton(_result, "Settings/Open"));
      Frames(2);
    }
    if (c.finished) {
      const bool win = std::string(c.element).starts_with("Success");
      game::framework::MonoDI::Instance()->Bus().Fire(game::framework::FinishSignal{win, win ? 22 : 0, win});
      Frames(150);
    }
    Frames(2);
    engine::Transform* head = Winch("A Winch")->GetSceneObject().GetTransform().Find("Head");
    const glm::vec2 press = CenterOf(c.element);
    HeadUnder(*head, press);
    Frames(1);
    const glm::vec2 limb = ScreenOf(S().FindAll<game::character::AttachPoint>().front()->Position());
    const auto before = Winches();
    const double time = E().GetTime().time;
    const double held = PressDragHold(press, limb);
    EXPECT_EQ(Winches(), before);
    // Under the panel and the finish screen the level's time stands still (a release off the
    // panel closes it).
    if (c.openSettings || c.finished) {
      EXPECT_EQ(held, time);
    }
    EXPECT_EQ(S().BuildIndex(), 5) << "no button was clicked by a drag off it";
  }
}

TEST_F(ScreensInput, EscapePausesTheLevelUnderTheSettingsPanelAndItsCloseButtonResumes) {
  Open(5);
  auto* settings = S().FindFirst<game::services::SettingsHandler>();
  E().GetInput().Queue({engine::InputEvent::Type::KeyDown, {}, engine::Key::Escape});
  Frames(1);
  E().GetInput().Queue({engine::InputEvent::Type::KeyUp, {}, engine::Key::Escape});
  ASSERT_TRUE(settings->IsOpen());
  const double time = E().GetTime().time;
  const auto before = Winches();
  Frames(90);
  EXPECT_EQ(E().GetTime().time, time);
  EXPECT_EQ(Winches(), before);
  ASSERT_TRUE(_session->TapButton(_result, "Settings/Panel/Card/Close"));
  Frames(2);
  EXPECT_FALSE(settings->IsOpen());
  Frames(30);
  EXPECT_GT(E().GetTime().time, time + 0.4);
  E().GetInput().Queue({engine::InputEvent::Type::KeyDown, {}, engine::Key::AndroidBack});
  Frames(1);
  EXPECT_TRUE(settings->IsOpen()) << "the back key opens the panel too";
}

TEST_F(ScreensInput, LosingFocusDuringAHoldStopsThePullAndNothingRunsWhileAway) {
  Open(1);
  std::string error;
  auto script = session::SolutionScript::Load(session::SolutionScript::PathFor(std::string(ROPEPOSE_SOURCE_DIR) + "/assets/scenes/level01.json"), error);
  ASSERT_TRUE(script) << error;
  // The solution, without its tap to start, played a few frames into the hold (the pose check
  // 3 s after the start may find the pose already matched soon after).
  std::vector<session::SolutionStep> steps;
  for (const auto& step : script->steps)
    if (step.kind != session::SolutionStep::Kind::Tap) steps.push_back(step);
  session::SolutionPlayer player(steps);
  KatushkaHandler* winch = Winch("Right Winch");
  int pulling = 0;
  for (int frame = 0; frame < 1200 && pulling < 3 && !player.Done(); ++frame) {
    player.Tick(E(), 1.0f / 60.0f);
    Frames(1);
    if (winch->State == KatushkaState::Pull) ++pulling;
  }
  ASSERT_EQ(winch->State, KatushkaState::Pull);
  E().GetInput().QueueFocus(false);
  Frames(1);
  EXPECT_NE(winch->State, KatushkaState::Pull);
  E().GetInput().QueueRelease({10, 10});
  Frames(1);
  const double time = E().GetTime().time;
  const auto before = Winches();
  std::vector<glm::vec3> limbs;
  for (auto* p : S().FindAll<game::character::AttachPoint>()) limbs.push_back(p->Position());
  Frames(120);
  EXPECT_EQ(E().GetTime().time, time);
  EXPECT_EQ(Winches(), before);
  size_t i = 0;
  for (auto* p : S().FindAll<game::character::AttachPoint>()) EXPECT_LT(glm::length(p->Position() - limbs[i++]), 1e-4f);
  E().GetInput().QueueFocus(true);
  Frames(30);
  EXPECT_GT(E().GetTime().time, time);
  EXPECT_NE(winch->State, KatushkaState::Pull) << "no pull runs when the window comes back";
}

}  // namespace
