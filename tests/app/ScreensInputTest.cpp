// The screens come first: presses, drags and holds that start on the interface never reach the
// ropes, and the level stands still under the settings panel and a window that went away; under
// a finish screen it plays on. Real levels, played in-process through the pointer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "game/character/AttachPoint.h"
#include "game/character/CharacterHandler.h"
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

// Each test opens a real level in a tools::LevelSession, queues pointer, key or focus events on
// the engine's input and runs frames so that they take effect. What the level did is judged by
// comparison: winch snapshots and the game clock are read before and after a stretch of frames and
// must match while the level is held still. The baseline has to be taken after all setup frames,
// since an opened level keeps running until something pauses it.
const std::string kBuildList = std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json";

// One winch at one moment, where `rest` holds what RopeStrain() returned. Equality asks for the
// same state but lets the floats drift slightly, so a head 0.0005 units away still counts as
// unmoved and one 0.002 away does not.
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
  // Can be called again within a test, as the case loop does: the data folder is wiped each time,
  // so no progress stored by an earlier case carries over. It returns with the start overlay
  // already tapped.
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
  // Ends the session while the other members still exist; left to member order, `_result` would be
  // destroyed first.
  ~ScreensInput() override { _session.reset(); }

  engine::Engine& E() { return _session->Engine(); }
  engine::Scene& S() { return *E().Scenes().GetActiveScene(); }
  // Frames, counting those in which some winch was held or its head dragged.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      _session->Frames(_result, 1);
      for (auto* k : S().FindAll<KatushkaHandler>())
        if (k->State == KatushkaState::Move || k->State == KatushkaState::Pull) {
          ++_handledFrames;
          break;
        }
    }
  }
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
  int _handledFrames = 0;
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
    _handledFrames = 0;
    const double held = PressDragHold(press, limb);
    EXPECT_EQ(Winches(), before);
    EXPECT_EQ(_handledFrames, 0) << "a winch was held or a head dragged";
    // Under the panel the level's time stands still (a release off the panel closes it); under
    // a finish screen the level's end plays on.
    if (c.openSettings) EXPECT_EQ(held, time);
    if (c.finished) EXPECT_GT(held, time + 0.5);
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
  // Thirty frames of a sixtieth are 0.5 seconds, so 0.4 leaves some slack while still proving that
  // time runs.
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
  EXPECT_EQ(E().GetTime().time, time) << "back from away, the level waits for a tap on the Paused notice";
  Tap(CenterOf("PlayAids/Paused/View"));
  Frames(30);
  EXPECT_GT(E().GetTime().time, time);
  EXPECT_NE(winch->State, KatushkaState::Pull) << "no pull runs when the window comes back";
}

// Won: behind the success screen the character goes on turning and the confetti goes on falling.
TEST_F(ScreensInput, TheWinPlaysOnBehindTheSuccessScreen) {
  Open(1);
  std::string error;
  auto script = session::SolutionScript::Load(session::SolutionScript::PathFor(std::string(ROPEPOSE_SOURCE_DIR) + "/assets/scenes/level01.json"), error);
  ASSERT_TRUE(script) << error;
  std::vector<session::SolutionStep> steps;
  for (const auto& step : script->steps)
    if (step.kind != session::SolutionStep::Kind::Tap) steps.push_back(step);
  session::SolutionPlayer player(steps);
  auto shown = [&] {
    auto* view = S().Find("GameScreens/Success/View");
    return view && view->ActiveInHierarchy();
  };
  for (int frame = 0; frame < 60 * 60 && !shown(); ++frame) {
    if (!player.Done()) player.Tick(E(), 1.0f / 60.0f);
    Frames(1);
  }
  ASSERT_TRUE(shown()) << "level 1's solution did not win";
  auto* turning = S().FindFirst<game::character::CharacterHandler>();
  ASSERT_NE(turning, nullptr);
  auto falling = [&] {
    std::vector<glm::vec3> at;
    for (auto* p : S().FindAll<engine::anim::ParticleSystem>())
      for (const auto& particle : p->Particles()) at.push_back(particle.position);
    return at;
  };
  const glm::quat turnedBefore = turning->GetTransform().Rotation();
  const std::vector<glm::vec3> confetti = falling();
  ASSERT_FALSE(confetti.empty()) << "no confetti in the air when the screen opened";
  const double time = E().GetTime().time;
  Frames(15);
  EXPECT_NEAR(E().GetTime().time, time + 0.25, 1e-3);
  const std::vector<glm::vec3> later = falling();
  ASSERT_FALSE(later.empty());
  float lowest = 0.0f;
  for (size_t i = 0; i < std::min(confetti.size(), later.size()); ++i) lowest = std::min(lowest, later[i].y - confetti[i].y);
  EXPECT_LT(lowest, -0.05f) << "the confetti stands still behind the screen";
  Frames(15);
  EXPECT_GT(1.0f - std::abs(glm::dot(turnedBefore, turning->GetTransform().Rotation())), 1e-5f)
      << "the character stopped turning behind the screen";
}

// Level 4's trap: both heads on (the left one on the right hand, the near one on the left hand),
// the left winch held until the arm tears. A lost level stays lost however the torn body falls:
// no win, no confetti, no close-up. At 9 frames a second the body used to fall into the pose.
TEST(TornLevel, ATearIsNeverFollowedByAWin) {
  engine::Log::SetStderrEnabled(false);
  std::string error;
  auto script = session::SolutionScript::Load(
      session::SolutionScript::PathFor(std::string(ROPEPOSE_SOURCE_DIR) + "/assets/scenes/level04.json"), error);
  ASSERT_TRUE(script) << error;
  ASSERT_FALSE(script->lose.empty());
  for (float dt : {1.0f / 60.0f, 1.0f / 9.0f}) {
    SCOPED_TRACE(testing::Message() << "frame time " << dt);
    tools::SessionOptions o;
    o.buildList = kBuildList;
    o.level = 4;
    o.dataDir = (fs::temp_directory_path() / ("ropepose-torn-" + std::to_string(getpid()))).string();
    fs::remove_all(o.dataDir);
    o.steps = script->lose;
    o.dt = dt;
    tools::LevelSession session(o);
    ASSERT_TRUE(session.Load(error)) << error;
    engine::render::Camera* camera = engine::render::Camera::Main();
    ASSERT_NE(camera, nullptr);
    const float fieldOfView = camera->fieldOfView;
    tools::SessionResult r;
    session.PlaySteps(r);
    session.Frames(r, static_cast<int>(8.0f / dt));  // past a pose check's period and the body's fall
    if (dt == 1.0f / 60.0f) EXPECT_TRUE(r.lost && r.limbTorn) << "the trap did not spring";
    EXPECT_FALSE(r.wonAndLost);
    if (r.lost) {
      EXPECT_TRUE(r.failShown);
      EXPECT_FALSE(r.successShown);
      engine::Scene& scene = *session.Engine().Scenes().GetActiveScene();
      for (auto* p : scene.FindAll<engine::anim::ParticleSystem>(true))
        EXPECT_FALSE(p->IsPlaying()) << p->GetSceneObject().Path();
      EXPECT_EQ(camera->fieldOfView, fieldOfView) << "the win's close-up played";
    }
    fs::remove_all(o.dataDir);
  }
}

}  // namespace
