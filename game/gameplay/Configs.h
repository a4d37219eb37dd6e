#pragma once
// Reading the level's tuning at the moment of use: SystemConfigs -> asset -> field. A level
// whose holder or asset is missing reads a new asset's defaults instead of failing.

#include "game/framework/InjectedMono.h"
#include "game/gameplay/AnimationConfigs.h"
#include "game/gameplay/GeneralConfigs.h"
#include "game/gameplay/SystemConfigs.h"

namespace game::gameplay {

inline const GeneralConfigs& GeneralOf(const framework::InjectedMono& mono) {
  static const GeneralConfigs defaults;
  const SystemConfigs* holder = mono.SystemConfigs.Get();
  return holder && holder->GeneralConfigs ? *holder->GeneralConfigs : defaults;
}

inline const AnimationConfigs& AnimationOf(const framework::InjectedMono& mono) {
  static const AnimationConfigs defaults;
  const SystemConfigs* holder = mono.SystemConfigs.Get();
  return holder && holder->AnimationConfigs ? *holder->AnimationConfigs : defaults;
}

}  // namespace game::gameplay
