/*
 * Ties a component's life to the container: Awake hands it over, OnDestroy takes it out, and
 * OnSyncStartInternal is the container's way back in for the later start-up steps.
 */
#include "game/framework/InjectedMono.h"

#include "game/framework/InjectionTable.h"
#include "game/framework/MonoDI.h"
#include "game/framework/SignalBus.h"
#include "game/framework/WaitSystem.h"

namespace game::framework {

InjectedMono::InjectedMono() = default;
InjectedMono::~InjectedMono() = default;

engine::Task InjectedMono::OnSyncLastCallRoutine() { co_await engine::NextFrame(); }

void InjectedMono::OnSyncStartInternal() {
  OnSyncAfterStart();
  // The task is created only after step 2 has returned, so an override of the routine can rely on
  // what that step set up.
  StartTask(OnSyncLastCallRoutine());
}

void InjectedMono::Describe(engine::data::Kind<InjectedMono>& k) {
  Injection(k)
      .In("SignalBus", &InjectedMono::SignalBus)
      .InDeclared("SceneProgression", &InjectedMono::SceneProgression)
      .InDeclared("SystemConfigs", &InjectedMono::SystemConfigs)
      .In("WaitSystem", &InjectedMono::WaitSystem);
}

void InjectedMono::Awake() {
  if (MonoDI* container = MonoDI::Instance()) {
    container->FixDependencies(*this);
  } else {
    engine::Log::Warning(std::string(KindName()) + " on \"" + GetSceneObject().Path() +
                         "\" was created with no MonoDI in the loaded scenes: it is neither injected nor started");
  }
}

void InjectedMono::OnDestroy() {
  // With no container left there is no registration to undo, so destruction simply goes on.
  if (MonoDI* container = MonoDI::Instance()) container->Clear(*this);
}

}  // namespace game::framework
