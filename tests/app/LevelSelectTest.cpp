// The level select screen of the real game, driven through the pointer: from the tap-to-start
// overlay of the level reached, open the screen, look at the cards, go back, open it again and
// pick an earlier level. The pick loads that level and counts as a replay; it is played, won and
// left as itself.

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
#include "engine/data/Assets.h"
#include "engine/platform/EventRecorder.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/framework/MonoDI.h"
#include "game/framework/SignalBus.h"
#include "game/framework/Signals.h"
#include "session/SolutionPlayer.h"
#include "session/SolutionScript.h"
#include "tools/LevelSession.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Progressions(const fs::path& dataDir) {
  std::vector<std::string> out;
  engine::platform::EventRecorder::Flush();  // lines queued by the game reach the file first
  std::ifstream in(dataDir / "analytics.jsonl");
  std::string line;
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.value("call", "") == "progression")
      out.push_back(j.value("status", "") + " " + j.value("progression", ""));
  }
  return out;
}

struct LevelSelectTest : ::testing::Test {
  fs::path data = fs::temp_directory_path() / ("ropepose-level-select-" + std::to_string(getpid()));
  LevelSelectTest() { fs::remove_all(data); }
  ~LevelSelectTest() override { fs::remove_all(data); }

  engine::Scene& Active() { return *session->Engine().Scenes().GetActiveScene(); }
  bool Shown(const std::string& path) {
    engine::SceneObject* o = Active().Find(path);
    return o && o->ActiveInHierarchy();
  }
  std::string TextOf(const std::string& path) {
    engine::SceneObject* o = Active().Find(path);
    auto* text = o ? o->GetComponent<engine::ui::Text>() : nullptr;
    return text ? text->GetText() : "(no text at " + path + ")";
  }

  std::unique_ptr<tools::LevelSession> session;
  tools::SessionResult result;
};

TEST_F(LevelSelectTest, PickLevelThreeAfterFiveLevels) {
  {
    // What five levels played through the next button leave in the store of a game from before
    // stars were counted.
    fs::create_directories(data);
    engine::Settings settings;
    settings.Open((data / "settings.db").string());
    settings.SetInt("CurrentScene", 6);
    settings.SetInt("TotalFinishedScenes", 6);
  }
  tools::SessionOptions options;
  options.buildList = (fs::path(ROPEPOSE_SOURCE_DIR) / "assets" / "build.json").string();
  options.level = 0;  // launch: the boot scene hands over to the level reached
  options.dataDir = data.string();
  session = std::make_unique<tools::LevelSession>(options);
  std::string error;
  ASSERT_TRUE(session->Load(error)) << error;
  session->Frames(result, 6);
  ASSERT_EQ(Active().BuildIndex(), 6);
  ASSERT_TRUE(Shown("GameScreens/StartMenu/Overlay"));

  ASSERT_TRUE(session->TapButton(result, "Overlay/Levels"));
  session->Frames(result, 2);
  ASSERT_TRUE(Shown("GameScreens/LevelSelect/View"));
  EXPECT_TRUE(Shown("GameScreens/StartMenu")) << "the tap on the button did not start the level";

  const std::string grid = "GameScreens/LevelSelect/View/Grid/";
  for (int level = 1; level <= 6; ++level) {
    SCOPED_TRACE(level);
    std::string card = grid + "Level" + std::to_string(level);
    ASSERT_TRUE(Shown(card));
    EXPECT_EQ(Shown(card + "/Done"), level < 6);
    EXPECT_EQ(Shown(card + "/Next"), level == 6);
    EXPECT_FALSE(Shown(card + "/Locked"));
    // The levels finished before stars existed keep their win, with one star.
    EXPECT_EQ(Shown(card + "/Stars"), level < 6);
    if (level < 6) EXPECT_EQ(TextOf(card + "/Stars"), "\u2605\u2606\u2606");
    auto* pose = Active().Find(card + "/Pose")->GetComponent<engine::ui::RawImage>();
    ASSERT_NE(pose, nullptr);
    char expected[32];
    std::snprintf(expected, sizeof expected, "poses/level%02d.png", level);
    EXPECT_EQ(pose->texturePath, expected);
    EXPECT_TRUE(fs::exists(engine::data::Assets::Root() / pose->texturePath)) << pose->texturePath;
  }
  const int levels = session->Engine().Scenes().SceneCountInBuildSettings() - 1;
  for (int level = 7; level <= levels; ++level) {
    SCOPED_TRACE(level);
    std::string card = grid + "Level" + std::to_string(level);
    ASSERT_TRUE(Shown(card)) << "every level of the build has a card";
    EXPECT_TRUE(Shown(card + "/Locked"));
    EXPECT_FALSE(Shown(card + "/Stars") || Shown(card + "/Done") || Shown(card + "/Next"));
  }
  EXPECT_EQ(Active().Find(grid + "Level" + std::to_string(levels + 1)), nullptr);
  // A locked card is not playable.
  {
    auto* rect = Active().Find(grid + "Level7")->GetComponent<engine::ui::RectTransform>();
    ASSERT_NE(rect, nullptr);
    const engine::ui::Rect box = rect->WorldRect();
    session->Engine().GetInput().QueuePress((box.min + box.max) * 0.5f);
    session->Frames(result, 1);
    session->Engine().GetInput().QueueRelease((box.min + box.max) * 0.5f);
    session->Frames(result, 3);
  }
  ASSERT_EQ(Active().BuildIndex(), 6);
  ASSERT_TRUE(Shown("GameScreens/LevelSelect/View"));

  ASSERT_TRUE(session->TapButton(result, "LevelSelect/View/Back"));
  session->Frames(result, 2);
  EXPECT_FALSE(Shown("GameScreens/LevelSelect/View"));
  EXPECT_TRUE(Shown("GameScreens/StartMenu/Overlay")) << "going back leaves the level waiting for its tap";

  ASSERT_TRUE(session->TapButton(result, "Overlay/Levels"));
  session->Frames(result, 2);
  ASSERT_TRUE(session->TapButton(result, grid + "Level3"));
  session->Frames(result, 4);
  EXPECT_EQ(Active().BuildIndex(), 3);
  EXPECT_TRUE(Shown("GameScreens/StartMenu/Overlay")) << "the replayed level opens on its own start overlay";

  // As for a replay: a restart report of the level left, the picked level's own start report,
  // and the stored progress untouched.
  EXPECT_EQ(Progressions(data), (std::vector<std::string>{"start 0006", "fail 0006", "start 0003"}));
  EXPECT_EQ(session->Engine().GetSettings().GetInt("CurrentScene", -1), 6);
  EXPECT_EQ(session->Engine().GetSettings().GetInt("TotalFinishedScenes", -1), 6);
  EXPECT_EQ(TextOf("GameScreens/LevelText"), "LEVEL 3");

  // Won by its solution: the success screen names level 3 and pays; next goes back to the level
  // reached, which keeps its own number.
  auto script = session::SolutionScript::Load(
      session::SolutionScript::PathFor(std::string(ROPEPOSE_SOURCE_DIR) + "/assets/scenes/level03.json"), error);
  ASSERT_TRUE(script) << error;
  session::SolutionPlayer player(script->steps);
  for (int frame = 0; frame < 60 * 60 && !Shown("GameScreens/Success/View"); ++frame) {
    if (!player.Done()) player.Tick(session->Engine(), 1.0f / 60.0f);
    session->Frames(result, 1);
  }
  ASSERT_TRUE(Shown("GameScreens/Success/View")) << "level 3's solution did not win";
  EXPECT_EQ(TextOf("GameScreens/Success/View/Card/Title"), "Level 3");
  // The solution's ropes, in about its time, without a hint: three stars, kept over the one.
  EXPECT_EQ(TextOf("GameScreens/Success/View/Card/Stars"), "\u2605\u2605\u2605");
  EXPECT_EQ(session->Engine().GetSettings().GetInt("LevelStars3", -1), 3);
  EXPECT_EQ(session->Engine().GetSettings().GetInt("PlayerMoney", -1), 22);
  EXPECT_EQ(session->Engine().GetSettings().GetInt("CurrentScene", -1), 6);
  EXPECT_EQ(session->Engine().GetSettings().GetInt("TotalFinishedScenes", -1), 6);
  ASSERT_TRUE(session->TapButton(result, "Success/View/Card/Button"));
  session->Frames(result, 4);
  EXPECT_EQ(Active().BuildIndex(), 6);
  EXPECT_EQ(TextOf("GameScreens/LevelText"), "LEVEL 6");
  EXPECT_EQ(session->Engine().GetSettings().GetInt("TotalFinishedScenes", -1), 6);
  ASSERT_TRUE(session->TapButton(result, "Overlay/Levels"));
  session->Frames(result, 2);
  EXPECT_EQ(TextOf(grid + "Level3/Stars"), "\u2605\u2605\u2605");
  EXPECT_EQ(TextOf(grid + "Level2/Stars"), "\u2605\u2606\u2606");
  EXPECT_EQ(Progressions(data),
            (std::vector<std::string>{"start 0006", "fail 0006", "start 0003", "complete 0003", "start 0006"}));
}

// A start at a chosen level on a fresh data folder plays that level: its number on the screen,
// and a replay after a loss reloads it.
TEST_F(LevelSelectTest, AStartAtAChosenLevelPlaysThatLevel) {
  tools::SessionOptions options;
  options.buildList = (fs::path(ROPEPOSE_SOURCE_DIR) / "assets" / "build.json").string();
  options.level = 5;
  options.dataDir = data.string();
  session = std::make_unique<tools::LevelSession>(options);
  std::string error;
  ASSERT_TRUE(session->Load(error)) << error;
  session->Frames(result, 3);
  EXPECT_EQ(TextOf("GameScreens/LevelText"), "LEVEL 5");
  game::framework::MonoDI::Instance()->Bus().Fire(game::framework::FinishSignal{false, 0, false});
  session->Frames(result, 3 * 60);
  ASSERT_TRUE(Shown("GameScreens/Fail/View"));
  ASSERT_TRUE(session->TapButton(result, "Fail/View/Card/Button"));
  session->Frames(result, 4);
  EXPECT_EQ(Active().BuildIndex(), 5) << "try again went elsewhere";
  EXPECT_EQ(TextOf("GameScreens/LevelText"), "LEVEL 5");
  EXPECT_EQ(Progressions(data), (std::vector<std::string>{"start 0005", "fail 0005", "fail 0005", "start 0005"}));
}

}  // namespace
