/*
 * Boots the game over two frames: platform services and shadow quality first, then the frame rate
 * and the first level load. Start launches the routine, which relies on an injected scene
 * progression for its last step.
 */
#include "game/flow/FirstScene.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/AttributionHost.h"
#include "engine/platform/Platform.h"
#include "engine/platform/PlatformConfig.h"
#include "engine/render/QualitySettings.h"
#include "game/flow/SceneProgression.h"
#include "game/framework/InjectionTable.h"

namespace game::flow {

using namespace engine::platform;

void FirstScene::Describe(engine::data::Kind<FirstScene>& k) { framework::Injection{k}; }

void FirstScene::Start() { _frameTask = StartTask(BootRoutine()); }

engine::Task FirstScene::BootRoutine() {
  co_await engine::NextFrame();
  QuorvelV2();
  // "All shadows, hard and soft" is the renderer's highest shadow quality.
  engine::render::QualitySettings::SetShadows(engine::render::ShadowQuality::High);
  co_await engine::NextFrame();
  engine::Time::Get().targetFrameRate = TargetFrameRate;
  // Without a progression there is nothing to load with, so the boot stops here with the services
  // already started.
  if (!SceneProgression) {
    engine::Log::Error("The boot scene has no SceneProgression among its services: no level is loaded");
    co_return;
  }
  SceneProgression->LoadNextSceneFromFirstScene();
}

void FirstScene::QuorvelV2() {
  ISocialSdk& social = Platform::Social();
  // An SDK that is already initialized just needs its activation call; otherwise initialization is
  // started with default callbacks.
  if (social.IsInitialized()) {
    social.ActivateApp();
  } else {
    social.Init(SocialInitCallbacks{});
  }

  std::string appToken = PlatformConfig::AttributionAppToken();
  // With no token configured, attribution is skipped and no host object is created.
  if (appToken.empty()) return;
  AttributionConfig config(appToken, AttributionEnvironment::Production, true);
  config.logLevel = AttributionLogLevel::Info;
  config.sendInBackground = true;
  // The host object and its component are in place before attribution starts.
  engine::SceneObject* host = engine::SceneObject::Create("AttributionHost");
  host->AddComponent<AttributionHost>();
  Platform::Attribution().Start(config);
}

}  // namespace game::flow
