#pragma once
// The scene's component container, on the system object (the object built from the "System"
// template). It collects the injection sources once, registers every InjectedMono at its
// creation (subscribes its tagged handlers, fills its tagged fields) and, on its own first
// frame, runs the start-up: step 1 on every registered component, then per component step 2
// followed by the start of step 3. Components registered after that run their steps at once.
//
// Order of the injection sources (Init): every component on the system object and its active
// descendants in hierarchy order; every SingleMono of the active scene (SceneObjectUtils::Find);
// the container's SignalBus. The first source of a field's exact type wins.
//
// Components created by another component's step 1 while start-up runs join it: they are
// appended to the pending list, which pass 1 walks by index to its end, so they get step 1 in
// pass 1 and step 2 in pass 2 like the rest. Components created during pass 2 run their three
// steps at once inside their creation, as after start-up.
//
// Failures in steps 1 and 2 are not caught here: they end start-up (or the late component's
// creation) at that point and reach the frame loop; start-up is then never marked done, and
// components created later wait in the pending list for good.
//
// MonoDI::_instance is the one run-wide static of the game: the container last found.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/GeneralInstaller.h"
#include "game/framework/SignalBus.h"

namespace game::framework {

class InjectedMono;

class MonoDI : public engine::Component {
 public:
  MonoDI();
  ~MonoDI() override;

  // The current container, or nullptr; a newly found one is initialised.
  static MonoDI* Instance();

  // Registers a component (called from its creation).
  void FixDependencies(InjectedMono& injectedMono);
  // Removes the component's tag-discovered handlers from the bus (called from its destruction).
  void Clear(InjectedMono& injectedMono);

  framework::SignalBus& Bus() { return _signal; }
  const std::vector<engine::Ref<engine::Object>>& InjectionSources() const { return _toInject; }
  bool WasStart() const { return _wasStart; }
  size_t PendingCount() const { return _injectOnStart.size(); }

  const char* KindName() const override { return "MonoDI"; }

 protected:
  void Start() override;

 private:
  void Init();
  void RunSteps(InjectedMono& injectedMono);

  static engine::Ref<MonoDI> _instance;

  std::vector<engine::Ref<engine::Object>> _toInject;
  GeneralInstaller _generalInstaller;
  std::vector<engine::Ref<InjectedMono>> _injectOnStart;
  bool _wasStart = false;
  framework::SignalBus _signal;
  int _startPass = 0;  // 1 or 2 while start-up runs that pass
};

}  // namespace game::framework
