/*
 * Registers SystemConfigs as a component kind, after the framework kinds it builds on, and as a
 * source from which injected fields are filled.
 */
#include "game/gameplay/RegisterConfigKinds.h"

#include "engine/data/Registry.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/RegisterKinds.h"
#include "game/gameplay/SystemConfigs.h"

namespace game::gameplay {

void RegisterConfigKinds() {
  framework::RegisterKinds();
  engine::data::ComponentRegistry::Instance().Add<SystemConfigs, framework::InjectedMono>("SystemConfigs");
  framework::RegisterInjectionSource<SystemConfigs>();
}

}  // namespace game::gameplay
