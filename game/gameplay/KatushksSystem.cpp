/*
 * Ties each winch below this object to one coordinator at start-up, then serves whichever winch is
 * pulling: Pull passes the step on to the other ropes, and CheckRopesStrain counts the ropes near
 * their limit.
 */
#include "game/gameplay/KatushksSystem.h"

#include "game/framework/InjectionTable.h"
#include "game/gameplay/Configs.h"
#include "game/gameplay/ExtensionMethods.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/RopeHandler.h"

namespace game::gameplay {

void KatushksSystem::Describe(engine::data::Kind<KatushksSystem>& k) {
  framework::Injection(k).GetChild("_katushkaHandlers", &KatushksSystem::_katushkaHandlers);
}

void KatushksSystem::OnSyncStart() {
  ExtensionMethods::ForEach(_katushkaHandlers, [this](const engine::Ref<KatushkaHandler>& k) {
    if (k) k->Katushks = this;
  });
}

void KatushksSystem::Pull(const KatushkaHandler& pulling) {
  for (const auto& k : _katushkaHandlers) {
    if (!k || k.Get() == &pulling) continue;
    if (gameplay::RopeHandler* rope = k->RopeHandler()) rope->RecalculateRope();
  }
}

bool KatushksSystem::CheckRopesStrain() const {
  const float nearLimit = 0.9f * GeneralOf(*this).MaxRopeStrain;
  int count = 0;
  for (const auto& k : _katushkaHandlers) {
    if (!k || !k->RopeHandler()) continue;
    // The comparison is strict: with MaxRopeStrain at 2 the bound is 1.8, so a strain of 1.7 is
    // not counted and 1.9 is. A winch without a rope controller never counts.
    if (k->RopeHandler()->RopeStrain() > nearLimit) ++count;
  }
  return count > 1;
}

}  // namespace game::gameplay
