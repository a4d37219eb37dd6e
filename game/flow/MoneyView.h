#pragma once
// The money panel: visible exactly from the tap to start until the level ends, won or lost.

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace game::flow {

class MoneyView : public framework::InjectedMono {
 public:
  void OnSyncStart() override;

  void OnStart(const framework::OnStartLevel& signal);
  void OnFinishLevel(const framework::FinishSignal& signal);

  const char* KindName() const override { return "MoneyView"; }
  static void Describe(engine::data::Kind<MoneyView>& k);

 private:
  engine::Ref<engine::SceneObject> _root;
};

}  // namespace game::flow
