/*
 * Funnels the four level reports through LogLevelImp, which logs two app events for each, while
 * CustomEvent logs one. All of them go to the platform's shared social service, which the
 * constructor makes sure is initialized.
 */
#include "game/services/QuorvelProviderV2.h"

#include "engine/platform/Platform.h"

namespace game::services {

using engine::platform::AppEventParameters;
using engine::platform::Platform;

namespace {
constexpr const char* kSpentCredits = "fb_mobile_spent_credits";
}

QuorvelProviderV2::QuorvelProviderV2() {
  auto& social = Platform::Social();
  if (!social.IsInitialized()) social.Init();
}

void QuorvelProviderV2::CustomEvent(const std::string& id) {
  // The id travels as the "param" parameter, not as the event's name.
  Platform::Social().LogAppEvent(kSpentCredits, 1.0f, AppEventParameters{{"param", id}});
}

void QuorvelProviderV2::LevelStart(int index) { LogLevelImp("level_start", index); }
void QuorvelProviderV2::LevelFinish(int index) { LogLevelImp("level_finish", index); }
void QuorvelProviderV2::FailLevel(int level) { LogLevelImp("level_fail", level); }
void QuorvelProviderV2::Restart(int level) { LogLevelImp("level_restart", level); }

void QuorvelProviderV2::LogLevelImp(const std::string& type, int level) {
  AppEventParameters parameters{{"level", level}};
  auto& social = Platform::Social();
  social.LogAppEvent(kSpentCredits, 1.0f, parameters);
  // The level is both the value and the parameter here: LevelFinish(7) logs "level_finish" with
  // 7.0.
  social.LogAppEvent(type, static_cast<float>(level), parameters);
}

}  // namespace game::services
