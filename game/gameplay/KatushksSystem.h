#pragma once
// KatushksSystem: the level's winch coordinator, on the object that holds every winch below it.

#include <vector>

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace game::gameplay {

class KatushkaHandler;

class KatushksSystem : public framework::InjectedMono {
 public:
  void OnSyncStart() override;
  // Every winch but `pulling` recalculates its rope.
  void Pull(const KatushkaHandler& pulling);
  // More than one winch, the pulling one included, is near its limit (strain > 0.9 x maximum).
  bool CheckRopesStrain() const;

  const std::vector<engine::Ref<KatushkaHandler>>& Handlers() const { return _katushkaHandlers; }

  const char* KindName() const override { return "KatushksSystem"; }
  static void Describe(engine::data::Kind<KatushksSystem>& k);

 private:
  std::vector<engine::Ref<KatushkaHandler>> _katushkaHandlers;
};

}  // namespace game::gameplay
