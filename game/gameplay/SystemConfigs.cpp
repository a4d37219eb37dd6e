/*
 * Exposes the tuning assets as authored fields of one holder component, and logs an error for a
 * component that has no such asset to read.
 */
#include "game/gameplay/SystemConfigs.h"

#include "engine/core/Log.h"
#include "game/framework/InjectionTable.h"
#include "game/gameplay/Configs.h"

namespace game::gameplay {

void SystemConfigs::Describe(engine::data::Kind<SystemConfigs>& k) {
  k.Field("GeneralConfigs", &SystemConfigs::GeneralConfigs);
  k.Field("AnimationConfigs", &SystemConfigs::AnimationConfigs);
  // No injected fields of its own; the table records it as a source for InDeclared fields.
  (void)framework::Injection(k);
}

void ReportMissingTuning(const framework::InjectedMono& mono, const char* asset) {
  // Set through a const reference, on the component itself, before either message, so both cases
  // below leave it marked as reported.
  mono.TuningMissingReported = true;
  const std::string who = std::string(mono.KindName()) + " on \"" + mono.GetSceneObject().Path() + "\"";
  const SystemConfigs* holder = mono.SystemConfigs.Get();
  // Without a holder there is no object path to give, so this case has its own message and returns
  // before holder is dereferenced.
  if (holder == nullptr) {
    engine::Log::Error(who + " has no SystemConfigs to read its tuning from: it plays on a new asset's defaults");
    return;
  }
  engine::Log::Error(who + " reads its tuning from the SystemConfigs on \"" + holder->GetSceneObject().Path() +
                     "\", which references no " + asset + " asset: it plays on a new asset's defaults");
}

}  // namespace game::gameplay
