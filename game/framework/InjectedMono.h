#pragma once
// Base of the game's behaviours. At creation a component registers with the scene's container
// (MonoDI): its tagged handlers are subscribed and its tagged fields filled; then the container
// runs its three start-up steps:
//   1 OnSyncStart           on every component before any step 2 (subscriptions, set-up)
//   2 OnSyncAfterStart      (needs every other component's step 1 done)
//   3 OnSyncLastCallRoutine a frame task started right after the component's own step 2
// A component created after the container's start-up runs all three inside its creation.
// The creation and destruction hooks are the base's and cannot be overridden.
//
// The four In fields every behaviour carries. SceneProgression and SystemConfigs belong to
// higher layers and are forward-declared here: they are InDeclared fields, matched through the
// injection source types that those kinds record where they are complete (InjectionTable.h).

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"

namespace game::flow {
class SceneProgression;
}
namespace game::gameplay {
class SystemConfigs;
}

namespace game::framework {

class SignalBus;
class WaitSystem;

class InjectedMono : public engine::Component {
 public:
  engine::Ref<framework::SignalBus> SignalBus;
  engine::Ref<flow::SceneProgression> SceneProgression;
  engine::Ref<gameplay::SystemConfigs> SystemConfigs;
  engine::Ref<framework::WaitSystem> WaitSystem;

  InjectedMono();
  ~InjectedMono() override;

  // Step 1; the base does nothing.
  virtual void OnSyncStart() {}
  // Step 2; the base does nothing.
  virtual void OnSyncAfterStart() {}
  // Step 3, a frame task; the base waits one frame and ends.
  virtual engine::Task OnSyncLastCallRoutine();

  // Step 2, then step 3 as a frame task owned by this component. The container calls it.
  void OnSyncStartInternal();

  const char* KindName() const override { return "InjectedMono"; }
  static void Describe(engine::data::Kind<InjectedMono>& k);

  // Set once this component has reported that its tuning (the holder or an asset it references)
  // is missing, so the report is made once, not at every read.
  mutable bool TuningMissingReported = false;

 protected:
  void Awake() final;
  void OnDestroy() final;
};

}  // namespace game::framework
