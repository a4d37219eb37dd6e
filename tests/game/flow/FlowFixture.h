#pragma once
// A small game for the flow tests: a build list of N scenes made in code (index 0 the boot
// scene with FirstScene, then levels), each with a system object carrying the container and
// the scene's services, a fresh user data folder, and the analytics log read back as text.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/EventRecorder.h"
#include "engine/platform/Platform.h"
#include "engine/platform/PlatformConfig.h"
#include "game/flow/FirstScene.h"
#include "game/flow/RegisterKinds.h"
#include "game/flow/SceneProgression.h"
#include "game/framework/MonoDI.h"
#include "game/framework/WaitSystem.h"
#include "game/services/AnalyticsHandler.h"
#include "game/services/AnalyticsSdkProvider.h"
#include "game/services/MoneySystem.h"
#include "tests/engine/platform/TempDataDir.h"

namespace flowtest {

class FlowFixture : public ::testing::Test {
 protected:
  FlowFixture() : engine(engine::EngineConfig{dir.Path()}) {
    game::flow::RegisterProgressionKinds();
    engine::platform::Platform::Reset();
    game::services::AnalyticsSdkProvider::ResetRun();
    unsetenv(engine::platform::PlatformConfig::kTokenVariable);
  }
  ~FlowFixture() override {
    engine::platform::Platform::Reset();
    unsetenv(engine::platform::PlatformConfig::kTokenVariable);
  }

  // Builds the game's build list of `sceneCount` scenes; the boot scene has no progression
  // when `bootWithProgression` is false.
  void MakeGame(int sceneCount, bool bootWithProgression = true) {
    std::vector<std::string> list;
    for (int i = 0; i < sceneCount; ++i) list.push_back(i == 0 ? "boot" : "level" + std::to_string(i));
    engine.Scenes().SetBuildList(list);
    engine.Scenes().SetLoader([bootWithProgression](engine::Scene& scene, const std::string& path, std::string&) {
      bool boot = path == "boot";
      auto* system = engine::SceneObject::Create("System", nullptr, &scene);
      system->AddComponent<game::framework::MonoDI>();
      system->AddComponent<game::framework::WaitSystem>();
      system->AddComponent<game::services::AnalyticsHandler>();
      system->AddComponent<game::services::MoneySystem>();
      if (!boot || bootWithProgression) system->AddComponent<game::flow::SceneProgression>();
      if (boot) engine::SceneObject::Create("Boot", nullptr, &scene)->AddComponent<game::flow::FirstScene>();
      return true;
    });
  }

  // Opens a scene directly, as the platform does at launch, and lets its start-up run.
  void Open(int buildIndex) {
    engine.Scenes().LoadScene(buildIndex);
    ASSERT_TRUE(engine.LoadPendingScene());
    Step();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.Frame(1.0f / 60);
  }

  int Active() { return engine.Scenes().GetActiveScene()->BuildIndex(); }
  game::flow::SceneProgression& Progression() {
    auto* p = engine.Scenes().GetActiveScene()->FindFirst<game::flow::SceneProgression>();
    EXPECT_NE(p, nullptr);
    return *p;
  }
  std::optional<int> Stored(const char* key) {
    if (!engine.GetSettings().HasKey(key)) return std::nullopt;
    return engine.GetSettings().GetInt(key);
  }
  void Store(const char* key, std::optional<int> value) {
    if (value) engine.GetSettings().SetInt(key, *value);
    else engine.GetSettings().DeleteKey(key);
  }

  // The analytics log as "status number" lines ("init" for the service's start-up).
  std::vector<std::string> Analytics() {
    std::vector<std::string> out;
    for (auto& line : engine::platform::EventRecorder::ReadAll("analytics.jsonl")) {
      if (line["call"] == "initialize") out.push_back("init");
      else if (line["call"] == "progression")
        out.push_back(line["status"].get<std::string>() + " " + line["progression"].get<std::string>());
    }
    return out;
  }

  platformtest::TempDataDir dir;
  engine::Engine engine;
};

using Lines = std::vector<std::string>;

}  // namespace flowtest
