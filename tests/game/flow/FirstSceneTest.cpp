/*
 * Plays the boot scene frame by frame on the small game from the flow fixture and checks what has
 * happened by the end of each frame. The boot is spread out: a wait in frame 1, services and
 * shadows in frame 2, frame rate and level load in frame 3. Service calls are read back from the
 * recorder's files with their frame numbers, so a step that slips by a frame fails the test.
 */
#include "tests/game/flow/FlowFixture.h"

#include <fstream>

#include "engine/core/Log.h"
#include "engine/render/QualitySettings.h"

using namespace flowtest;
using engine::platform::EventRecorder;
using engine::render::QualitySettings;
using engine::render::ShadowQuality;

namespace {

class Boot : public FlowFixture {
 protected:
  Boot() {
    // Both values differ from what the boot sets, so the tests can see the frame in which each one
    // changes.
    QualitySettings::SetShadows(ShadowQuality::Off);
    engine.GetTime().targetFrameRate = -1;
  }
  // The shadow setting is static and outlives the fixture's engine, so it is put back for later
  // tests.
  ~Boot() override { QualitySettings::SetShadows(ShadowQuality::High); }

  std::vector<std::string> Calls(const char* file) {
    std::vector<std::string> out;
    for (auto& line : EventRecorder::ReadAll(file)) out.push_back(line["call"].get<std::string>() + "@" + line["frame"].dump());
    return out;
  }
};

TEST_F(Boot, LevelArrivesTwoFramesAfterTheFirstFrame) {
  MakeGame(3);
  // The last of scenes 0 to 2; with nothing stored the boot goes to level 1 instead.
  Store("CurrentScene", 2);
  engine.Scenes().LoadScene(0);
  ASSERT_TRUE(engine.LoadPendingScene());

  Step();  // frame 1: the boot task starts and waits
  EXPECT_EQ(Active(), 0);
  EXPECT_EQ(QualitySettings::Shadows(), ShadowQuality::Off);
  EXPECT_TRUE(Calls("social.jsonl").empty());

  Step();  // frame 2: outside services and shadows
  EXPECT_EQ(Active(), 0);
  EXPECT_EQ(QualitySettings::Shadows(), ShadowQuality::High);
  EXPECT_EQ(engine.GetTime().targetFrameRate, -1);
  EXPECT_EQ(Calls("social.jsonl"), (Lines{"is_initialized@2", "init@2"}));
  auto social = EventRecorder::ReadAll("social.jsonl");
  EXPECT_EQ(social[1]["onInitComplete"], false);
  EXPECT_EQ(social[1]["onHideUnity"], false);
  EXPECT_EQ(social[1]["onAuthResponse"], false);

  Step();  // frame 3: frame rate, then the level reached is loaded at the end of the frame
  EXPECT_EQ(engine.GetTime().targetFrameRate, 60);
  EXPECT_EQ(Active(), 2);
  EventRecorder::Flush();
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/attribution.jsonl"));  // no token: not started
}

TEST_F(Boot, AttributionStartsWithTheConfiguredTokenBeforeTheLevel) {
  // Must be set before the boot runs; the fixture's destructor unsets it again.
  setenv(engine::platform::PlatformConfig::kTokenVariable, "q1w2e3r4t5y6", 1);
  engine::LogCapture log;
  MakeGame(2);
  Open(0);
  // Open already ran frame 1, so this ends with frame 4, the level's first after its load in frame
  // 3.
  Step(3);
  ASSERT_EQ(Active(), 1);
  EXPECT_EQ(Calls("attribution.jsonl"), (Lines{"host_created@2", "start@2"}));
  auto start = EventRecorder::ReadAll("attribution.jsonl")[1];
  EXPECT_EQ(start["appTokenGiven"], true);
  EXPECT_EQ(start["environment"], "production");
  EXPECT_EQ(start["allowSuppressLogLevel"], true);
  EXPECT_EQ(start["logLevel"], "info");
  EXPECT_EQ(start["sendInBackground"], true);
  EXPECT_EQ(start["host"], true);
  // Both services came up before the level's first report.
  auto analytics = EventRecorder::ReadAll("analytics.jsonl");
  ASSERT_FALSE(analytics.empty());
  EXPECT_GT(analytics.back()["frame"].get<int>(), 2);
  EXPECT_EQ(analytics.back()["progression"], "0001");
  for (const auto& e : log.Entries()) EXPECT_EQ(e.message.find("q1w2e3r4t5y6"), std::string::npos);
  EventRecorder::Flush();
  std::ifstream in(dir.Path() + "/attribution.jsonl");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("q1w2e3r4t5y6"), std::string::npos);
}

TEST_F(Boot, SecondBootInOneRunActivatesTheApp) {
  MakeGame(2);
  Open(0);
  Step(2);
  Open(0);
  Step(2);
  EXPECT_EQ(Active(), 1);
  // The second Open runs frame 4, which puts the second boot's services in frame 5.
  EXPECT_EQ(Calls("social.jsonl"), (Lines{"is_initialized@2", "init@2", "is_initialized@5", "activate_app@5"}));
}

TEST_F(Boot, WithoutProgressionNoLevelIsLoaded) {
  MakeGame(2, false);
  engine::LogCapture log;
  Open(0);
  Step(4);
  EXPECT_EQ(Active(), 0);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no SceneProgression"));
}

}  // namespace
