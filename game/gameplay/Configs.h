#pragma once
// Reading the level's tuning at the moment of use: SystemConfigs -> asset -> field. A level
// whose holder or asset is missing reads a new asset's defaults instead of failing, and each
// component that meets the gap logs one error naming itself and the missing reference.

#include "game/framework/InjectedMono.h"
#include "game/gameplay/AnimationConfigs.h"
#include "game/gameplay/GeneralConfigs.h"
#include "game/gameplay/SystemConfigs.h"

namespace game::gameplay {

// Logs, once per component, that `mono` reads defaults because `asset` ("GeneralConfigs",
// "AnimationConfigs") is missing from its holder, or the holder itself is missing.
void ReportMissingTuning(const framework::InjectedMono& mono, const char* asset);

inline const GeneralConfigs& GeneralOf(const framework::InjectedMono& mono) {
  static const GeneralConfigs defaults;
  const SystemConfigs* holder = mono.SystemConfigs.Get();
  if (holder && holder->GeneralConfigs) return *holder->GeneralConfigs;
  if (!mono.TuningMissingReported) ReportMissingTuning(mono, "GeneralConfigs");
  return defaults;
}

inline const AnimationConfigs& AnimationOf(const framework::InjectedMono& mono) {
  static const AnimationConfigs defaults;
  const SystemConfigs* holder = mono.SystemConfigs.Get();
  if (holder && holder->AnimationConfigs) return *holder->AnimationConfigs;
  if (!mono.TuningMissingReported) ReportMissingTuning(mono, "AnimationConfigs");
  return defaults;
}

}  // namespace game::gameplay
