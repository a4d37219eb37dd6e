// The help around a level in the real game, driven through the pointer: the hint's ghost hand
// plays the next move of the level's solution, a skip after two failed tries moves on without
// reward or stars, and after the window comes back the "Paused" notice holds the level until a
// tap.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Settings.h"
#include "engine/platform/EventRecorder.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/flow/PausedNotice.h"
#include "game/framework/GamePause.h"
#include "game/framework/MonoDI.h"
#include "game/framework/SignalBus.h"
#include "game/framework/Signals.h"
#include "game/level/Cursor.h"
#include "game/level/HintUi.h"
#include "game/level/StrainLesson.h"
#include "session/SolutionPlayer.h"
#include "session/SolutionScript.h"
#include "tools/LevelSession.h"

namespace fs = std::filesystem;
using game::flow::SolutionMove;

namespace {

// The analytics calls of a data folder as "progression start 0001" / "design hint".
std::vector<std::string> Reports(const fs::path& dataDir) {
  std::vector<std::string> out;
  engine::platform::EventRecorder::Flush();  // lines queued by the game reach the file first
  std::ifstream in(dataDir / "analytics.jsonl");
  std::string line;
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    if (j.value("call", "") == "progression") out.push_back(j.value("status", "") + " " + j.value("progression", ""));
    if (j.value("call", "") == "design") out.push_back("design " + j.value("eventId", ""));
  }
  return out;
}

struct PlayAidsTest : ::testing::Test {
  fs::path data = fs::temp_directory_path() / ("ropepose-play-aids-" + std::to_string(getpid()));
  std::unique_ptr<tools::LevelSession> session;
  tools::SessionResult result;
  const float dt = 1.0f / 60.0f;

  PlayAidsTest() { fs::remove_all(data); }
  ~PlayAidsTest() override { fs::remove_all(data); }

  void Open(int level) {
    session.reset();  // one game at a time on the folder
    tools::SessionOptions options;
    options.buildList = (fs::path(ROPEPOSE_SOURCE_DIR) / "assets" / "build.json").string();
    options.level = level;
    options.dataDir = data.string();
    session = std::make_unique<tools::LevelSession>(options);
    std::string error;
    ASSERT_TRUE(session->Load(error)) << error;
    session->Frames(result, 3);
  }
  engine::Engine& E() { return session->Engine(); }
  engine::Scene& Active() { return *E().Scenes().GetActiveScene(); }
  game::level::HintUi& Hint() { return *Active().FindFirst<game::level::HintUi>(); }
  bool Shown(const std::string& path) {
    engine::SceneObject* o = Active().Find(path);
    return o && o->ActiveInHierarchy();
  }
  std::vector<session::SolutionStep> Solution(int level) {
    char name[64];
    std::snprintf(name, sizeof name, "/assets/scenes/level%02d.json", level);
    std::string error;
    auto script = session::SolutionScript::Load(session::SolutionScript::PathFor(std::string(ROPEPOSE_SOURCE_DIR) + name), error);
    EXPECT_TRUE(script) << error;
    return script ? script->steps : std::vector<session::SolutionStep>{};
  }
  void Play(const std::vector<session::SolutionStep>& steps) {
    session::SolutionPlayer player(steps);
    for (int frame = 0; frame < 60 * 60 && !player.Done(); ++frame) {
      player.Tick(E(), dt);
      session->Frames(result, 1);
    }
    ASSERT_TRUE(player.Done());
    ASSERT_TRUE(player.Errors().empty()) << player.Errors().front();
  }
  void TapToStart() {
    session::SolutionStep tap;
    tap.kind = session::SolutionStep::Kind::Tap;
    tap.viewport = {0.5f, 0.45f};
    Play({tap});
    session->Frames(result, 2);
  }
  glm::vec2 ScreenOf(const std::string& path) {
    glm::vec3 p = engine::render::Camera::Main()->WorldToScreenPoint(Active().Find(path)->GetTransform().Position());
    return {p.x, p.y};
  }
  void Seconds(float s) { session->Frames(result, static_cast<int>(s * 60.0f + 0.5f)); }
};

std::string Named(const std::optional<SolutionMove>& m) {
  if (!m) return "(none)";
  return (m->kind == SolutionMove::Kind::Drag ? "drag " + m->object + " onto " + m->onto : "hold " + m->object);
}

// Level 2 is won by: the right head onto one limb, the left head onto another, then a hold of
// the right winch and one of the left.
TEST_F(PlayAidsTest, TheHintIsTheFirstMoveOfTheSolutionNotDoneYet) {
  Open(2);
  std::vector<session::SolutionStep> steps = Solution(2);
  std::vector<session::SolutionStep> drags, holds;
  for (const auto& s : steps) {
    if (s.kind == session::SolutionStep::Kind::Drag) drags.push_back(s);
    if (s.kind == session::SolutionStep::Kind::Hold) holds.push_back(s);
  }
  ASSERT_EQ(drags.size(), 2u);
  ASSERT_EQ(holds.size(), 2u);
  const std::string dragRight = "drag " + drags[0].object + " onto " + drags[0].onto;
  const std::string dragLeft = "drag " + drags[1].object + " onto " + drags[1].onto;
  TapToStart();
  EXPECT_FALSE(Hint().HintOffered()) << "no hint before a failed try or a long idle";
  EXPECT_EQ(Named(Hint().NextMove()), dragRight) << "no head placed";

  // The second head first: the first drag is still the next move.
  Play({drags[1]});
  Seconds(1.0f);
  EXPECT_EQ(Named(Hint().NextMove()), dragRight) << "one head placed, the solution's second";
  Play({drags[0]});
  Seconds(1.0f);
  EXPECT_EQ(Named(Hint().NextMove()), "hold " + holds[0].object) << "every head placed: the holds follow";
  Play({holds[0]});
  Seconds(0.5f);
  EXPECT_EQ(Named(Hint().NextMove()), "hold " + holds[1].object);

  // Half a minute of play without a press offers the hint; the ghost hand holds the next move's
  // winch for the move's time.
  Seconds(31.0f);
  ASSERT_TRUE(Hint().HintOffered());
  EXPECT_EQ(Named(Hint().NextMove()), "hold " + holds[1].object);
  ASSERT_TRUE(session->TapButton(result, "PlayAids/Hint"));
  session->Frames(result, 2);
  auto* ghost = Active().Find("GameScreens/PlayAids/Ghost");
  ASSERT_NE(ghost, nullptr);
  EXPECT_TRUE(ghost->ActiveSelf());
  const glm::vec2 winch = ScreenOf(holds[1].object);
  EXPECT_NEAR(ghost->GetTransform().Position().x, winch.x, 2.0f);
  EXPECT_NEAR(ghost->GetTransform().Position().y, winch.y, 2.0f);
  EXPECT_EQ(Reports(data).back(), "design hint");
  // The player's next press puts the ghost away.
  E().GetInput().QueuePress({5.0f, 5.0f});
  session->Frames(result, 1);
  E().GetInput().QueueRelease({5.0f, 5.0f});
  session->Frames(result, 1);
  EXPECT_FALSE(ghost->ActiveSelf());
}

// The ghost of a drag goes from the rope head to the limb the solution puts it on.
TEST_F(PlayAidsTest, TheGhostDragsTheNextHeadOntoItsLimb) {
  Open(1);
  std::vector<session::SolutionStep> steps = Solution(1);
  TapToStart();
  Seconds(31.0f);
  ASSERT_TRUE(Hint().HintOffered());
  ASSERT_TRUE(session->TapButton(result, "PlayAids/Hint"));
  session->Frames(result, 2);
  auto* ghost = Active().Find("GameScreens/PlayAids/Ghost");
  const SolutionMove move = *Hint().NextMove();
  ASSERT_EQ(move.kind, SolutionMove::Kind::Drag);
  const glm::vec2 head = ScreenOf(move.object), limb = ScreenOf(move.onto);
  EXPECT_NEAR(ghost->GetTransform().Position().x, head.x, 2.0f);
  EXPECT_NEAR(ghost->GetTransform().Position().y, head.y, 2.0f);
  Seconds(0.7f + std::max(1.0f, static_cast<float>(move.seconds) * 1.5f) + 0.1f);
  EXPECT_NEAR(ghost->GetTransform().Position().x, limb.x, 2.0f);
  EXPECT_NEAR(ghost->GetTransform().Position().y, limb.y, 2.0f);
}

TEST_F(PlayAidsTest, TwoFailedTriesOfferASkipThatMovesOnWithoutRewardOrStars) {
  Open(1);
  for (int tries = 0; tries < 2; ++tries) {
    SCOPED_TRACE(tries);
    TapToStart();
    EXPECT_EQ(Hint().HintOffered(), tries >= 1) << "a failed try offers the hint";
    EXPECT_FALSE(Hint().SkipOffered());
    game::framework::MonoDI::Instance()->Bus().Fire(game::framework::FinishSignal{false, 0, false});
    Seconds(2.5f);
    ASSERT_TRUE(Shown("GameScreens/Fail/View"));
    EXPECT_FALSE(Hint().SkipOffered()) << "the buttons are for play, not for the fail screen";
    ASSERT_TRUE(session->TapButton(result, "Fail/View/Card/Button"));
    session->Frames(result, 4);
    ASSERT_EQ(Active().BuildIndex(), 1);
  }
  TapToStart();
  ASSERT_TRUE(Hint().SkipOffered());
  ASSERT_TRUE(session->TapButton(result, "PlayAids/Skip"));
  session->Frames(result, 4);
  EXPECT_EQ(Active().BuildIndex(), 2);
  engine::Settings& s = E().GetSettings();
  EXPECT_EQ(s.GetInt("CurrentScene", -1), 2);
  EXPECT_EQ(s.GetInt("TotalFinishedScenes", -1), 2);
  EXPECT_EQ(s.GetInt("PlayerMoney", 0), 0);
  EXPECT_FALSE(s.HasKey("LevelStars1"));
  EXPECT_FALSE(s.HasKey("LevelFails1")) << "the tries are forgotten once the level is left";
  EXPECT_FALSE(Hint().SkipOffered() || Hint().HintOffered()) << "the next level starts afresh";
  std::vector<std::string> r = Reports(data);
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(r.end() - 3, r.end()),
            (std::vector<std::string>{"design skip", "complete 0001", "start 0002"}));
}

TEST_F(PlayAidsTest, AfterTheWindowComesBackTheLevelWaitsForATapOnThePausedNotice) {
  struct Case {
    const char* name;
    bool started;  // lost while playing, or on the start overlay
  };
  for (const Case c : {Case{"while playing", true}, Case{"on the start overlay", false}}) {
    SCOPED_TRACE(c.name);
    Open(1);
    if (c.started) TapToStart();
    // A flicker of focus resumes by itself.
    E().GetInput().QueueFocus(false);
    session->Frames(result, 3);
    EXPECT_TRUE(Shown("GameScreens/PlayAids/Paused/View"));
    E().GetInput().QueueFocus(true);
    session->Frames(result, 3);
    EXPECT_FALSE(Shown("GameScreens/PlayAids/Paused/View"));
    EXPECT_EQ(engine::Time::Get().timeScale, 1.0f);

    E().GetInput().QueueFocus(false);
    Seconds(1.0f);
    const double before = engine::Time::Get().time;
    EXPECT_TRUE(Shown("GameScreens/PlayAids/Paused/View"));
    E().GetInput().QueueFocus(true);
    Seconds(1.0f);
    EXPECT_TRUE(Shown("GameScreens/PlayAids/Paused/View")) << "the window's return alone does not resume";
    EXPECT_EQ(engine::Time::Get().timeScale, 0.0f);
    EXPECT_DOUBLE_EQ(engine::Time::Get().time, before) << "game time stood still";
    ASSERT_TRUE(session->TapButton(result, "Paused/View"));
    session->Frames(result, 3);
    EXPECT_FALSE(Shown("GameScreens/PlayAids/Paused/View"));
    EXPECT_EQ(engine::Time::Get().timeScale, 1.0f);
    EXPECT_GT(engine::Time::Get().time, before);
    EXPECT_EQ(Shown("GameScreens/StartMenu/Overlay"), !c.started) << "the resuming tap is the notice's only";
  }
}

// Level 4 is the first that can tear a limb off: on its start overlay, before the player may
// act, the tutorial's hand holds the trap's winch while the strain meter fills to red, and the
// panel says what a tear is. Seen to its end, it is not shown again.
TEST_F(PlayAidsTest, TheFirstTrapTeachesStrainAndTearingBeforeThePlayerActs) {
  const std::string lesson = "GameScreens/PlayAids/Lesson/";
  for (bool waitForTheEnd : {false, true}) {
    SCOPED_TRACE(waitForTheEnd ? "seen to the end" : "started at once");
    Open(4);
    ASSERT_TRUE(Shown("GameScreens/StartMenu/Overlay"));
    ASSERT_TRUE(Shown(lesson + "View"));
    auto* fill = Active().Find(lesson + "View/Card/Meter/Fill");
    auto width = [&] { return fill->GetComponent<engine::ui::RectTransform>()->sizeDelta.x; };
    auto red = [&] { return fill->GetComponent<engine::ui::Image>()->color.r - fill->GetComponent<engine::ui::Image>()->color.g; };
    const float startWidth = width(), startRed = red();
    // The hand on the winch the losing script pulls.
    const glm::vec2 winch = ScreenOf("Winches/Left Winch");
    const glm::vec3 hand = Active().Find(lesson + "Hand")->GetTransform().Position();
    EXPECT_TRUE(Shown(lesson + "Hand"));
    EXPECT_NEAR(hand.x, winch.x, 2.0f);
    EXPECT_NEAR(hand.y, winch.y, 2.0f);
    if (waitForTheEnd) {
      Seconds(1.5f);
      EXPECT_GT(width(), startWidth) << "the strain rises";
      EXPECT_GT(red(), startRed + 0.1f) << "towards red";
      Seconds(game::level::StrainLesson::kFillSeconds);
      EXPECT_GT(red(), 0.7f) << "full strain is red";
    }
    TapToStart();
    EXPECT_FALSE(Shown(lesson + "View")) << "the tap to start closes it";
    EXPECT_FALSE(Shown("GameScreens/StartMenu/Overlay")) << "and starts the level: the panel takes no press";
    EXPECT_EQ(E().GetSettings().GetInt(game::level::StrainLesson::SeenKey, 0), waitForTheEnd ? 1 : 0);
  }
  // Seen once: the next try goes straight to play.
  ASSERT_TRUE(session->TapButton(result, "GameScreen/View/Replay"));
  session->Frames(result, 4);
  EXPECT_FALSE(Shown(lesson + "View"));
}

}  // namespace
