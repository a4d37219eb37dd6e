// The level select screen of the real game, driven through the pointer: from the tap-to-start
// overlay of the level reached, open the screen, look at the cards, go back, open it again and
// pick an earlier level. The pick loads that level and counts as a replay.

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
#include "engine/ui/Image.h"
#include "tools/LevelSession.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Progressions(const fs::path& dataDir) {
  std::vector<std::string> out;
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

  std::unique_ptr<tools::LevelSession> session;
  tools::SessionResult result;
};

TEST_F(LevelSelectTest, PickLevelThreeAfterFiveLevels) {
  {
    // What five levels played through the next button leave in the store.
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
    auto* pose = Active().Find(card + "/Pose")->GetComponent<engine::ui::RawImage>();
    ASSERT_NE(pose, nullptr);
    char expected[32];
    std::snprintf(expected, sizeof expected, "poses/level%02d.png", level);
    EXPECT_EQ(pose->texturePath, expected);
    EXPECT_TRUE(fs::exists(engine::data::Assets::Root() / pose->texturePath)) << pose->texturePath;
  }
  EXPECT_EQ(Active().Find(grid + "Level7"), nullptr) << "levels not reached have no card";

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

  // As for a replay: a restart report with the level number, the level's own start report, and
  // the stored progress untouched.
  EXPECT_EQ(Progressions(data), (std::vector<std::string>{"start 0006", "fail 0006", "start 0006"}));
  EXPECT_EQ(session->Engine().GetSettings().GetInt("CurrentScene", -1), 6);
  EXPECT_EQ(session->Engine().GetSettings().GetInt("TotalFinishedScenes", -1), 6);
}

}  // namespace
