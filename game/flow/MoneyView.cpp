/*
 * Switches _root by two bus signals, with OnSyncStart setting the hidden state first.
 */
#include "game/flow/MoneyView.h"

#include "engine/core/SceneObject.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"

namespace game::flow {

void MoneyView::Describe(engine::data::Kind<MoneyView>& k) {
  k.Field("_root", &MoneyView::_root);
  (void)framework::Injection(k);
}

void MoneyView::OnSyncStart() {
  // Hidden before subscribing, so the panel is off until OnStartLevel arrives, whatever the scene
  // content had set.
  if (_root) _root->SetActive(false);
  SignalBus->Sub<&MoneyView::OnStart>(this);
  SignalBus->Sub<&MoneyView::OnFinishLevel>(this);
}

void MoneyView::OnStart(const framework::OnStartLevel&) {
  if (_root) _root->SetActive(true);
}

void MoneyView::OnFinishLevel(const framework::FinishSignal&) {
  if (_root) _root->SetActive(false);
}

}  // namespace game::flow
