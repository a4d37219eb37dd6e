#include "game/gameplay/SystemConfigs.h"

#include "game/framework/InjectionTable.h"

namespace game::gameplay {

void SystemConfigs::Describe(engine::data::Kind<SystemConfigs>& k) {
  k.Field("GeneralConfigs", &SystemConfigs::GeneralConfigs);
  k.Field("AnimationConfigs", &SystemConfigs::AnimationConfigs);
  // No injected fields of its own; the table records it as a source for InDeclared fields.
  (void)framework::Injection(k);
}

}  // namespace game::gameplay
