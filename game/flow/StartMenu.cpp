#include "game/flow/StartMenu.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/framework/Signals.h"
#include "game/framework/WaitSystem.h"
#include "game/services/PointerOverUi.h"

namespace game::flow {

void StartMenu::Describe(engine::data::Kind<StartMenu>& k) {
  k.Field("_view", &StartMenu::_view);
  k.Field("IsTap", &StartMenu::IsTap);
  (void)framework::Injection(k);
}

void StartMenu::Start() { StartTask(ShowRoutine()); }

engine::Task StartMenu::ShowRoutine() {
  co_await engine::NextFrame();
  if (_view) _view->SetActive(true);
}

void StartMenu::Update() {
  // A release on a control of the overlay (the level select button, the level select screen)
  // belongs to that control, not to the start.
  if (IsTap && engine::Engine::Get().GetInput().GetMouseButtonUp() && !services::PointerOverUi()) OnClick();
}

void StartMenu::OnClick() {
  engine::Ref<StartMenu> self(this);
  auto callBack = [self] {
    if (self) self->StartLevel();
  };
  // The start switches this object off inside the routine's first step, before a task of its
  // own could be handed to it; the wait service hosts the routine instead.
  if (WaitSystem) WaitSystem->SwitchRoutine({}, [this, callBack] { return SquashRoutine(callBack); });
  else StartTask(SquashRoutine(callBack));
}

engine::Task StartMenu::SquashRoutine(std::function<void()> callBack) {
  callBack();
  co_return;
}

void StartMenu::StartLevel() {
  if (SignalBus) SignalBus->Fire(framework::OnStartLevel{});
  if (_view) _view->SetActive(false);
  GetSceneObject().SetActive(false);
}

}  // namespace game::flow
