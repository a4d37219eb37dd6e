#pragma once
// The level progress panel: shown or hidden, and its bar updated, by SignalOnEvent. Nothing in
// this game calls it; the panel shows what its scene content sets.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/flow/UiProgressViewBar.h"

namespace game::flow {

class UiProgressView : public engine::Component {
 public:
  void SignalOnEvent(const UiProgressData& data);

  const char* KindName() const override { return "UiProgressView"; }
  static void Describe(engine::data::Kind<UiProgressView>& k);

 private:
  engine::Ref<engine::SceneObject> _panel;
  engine::Ref<UiProgressViewBar> _viewBar;
};

}  // namespace game::flow
