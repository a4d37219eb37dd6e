#include "game/framework/MonoDI.h"

#include <exception>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/SceneObjectUtils.h"
#include "game/framework/SingleMono.h"
#include "game/framework/SubMethodsUtils.h"

namespace game::framework {

engine::Ref<MonoDI> MonoDI::_instance;

MonoDI::MonoDI() = default;
MonoDI::~MonoDI() = default;

MonoDI* MonoDI::Instance() {
  if (MonoDI* current = _instance.Get()) return current;
  MonoDI* found = nullptr;
  if (engine::Engine* engine = engine::Engine::Current()) {
    for (auto& scene : engine->Scenes().LoadedScenes()) {
      found = scene->FindFirst<MonoDI>(false);
      if (found) break;
    }
  }
  _instance = engine::Ref<MonoDI>(found);
  if (found) found->Init();
  return _instance.Get();
}

void MonoDI::Init() {
  _toInject.clear();
  // 1. The system object and its active descendants, in hierarchy order.
  bool singleOnSystem = false;
  for (engine::Component* c : GetSceneObject().GetComponentsInChildren<engine::Component>(false)) {
    _toInject.push_back(engine::Ref<engine::Object>(c));
    singleOnSystem = singleOnSystem || dynamic_cast<SingleMono*>(c) != nullptr;
  }
  // 2. A SingleMono belongs elsewhere; it stays a source, and is added again below.
  if (singleOnSystem)
    engine::Log::Error("SingleMono should not be put in System.protoset, please use regular Behavlet!");
  // 3. Every SingleMono of the active scene.
  for (SingleMono* single : SceneObjectUtils::Find<SingleMono>()) _toInject.push_back(engine::Ref<engine::Object>(single));
  // 4. The bus.
  _toInject.push_back(engine::Ref<engine::Object>(&_signal));
}

void MonoDI::FixDependencies(InjectedMono& injectedMono) {
  std::vector<AnyHandler> handlers;
  try {
    handlers = SubMethodsUtils::GetActions(injectedMono);
  } catch (const std::exception& e) {
    engine::Log::Exception(e, "\"" + injectedMono.GetSceneObject().Path() + "\" was not registered");
    return;
  }
  for (const AnyHandler& h : handlers) _signal.Sub(h.HandlerType(), h);
  _generalInstaller.Inject(injectedMono, _toInject);
  if (_wasStart || _startPass == 2) {
    RunSteps(injectedMono);
  } else {
    _injectOnStart.push_back(engine::Ref<InjectedMono>(&injectedMono));
  }
}

void MonoDI::RunSteps(InjectedMono& injectedMono) {
  engine::Ref<InjectedMono> alive(&injectedMono);
  injectedMono.OnSyncStart();
  if (alive) injectedMono.OnSyncStartInternal();
}

void MonoDI::Clear(InjectedMono& injectedMono) {
  std::vector<AnyHandler> handlers;
  try {
    handlers = SubMethodsUtils::GetActions(injectedMono);
  } catch (const std::exception&) {
    return;  // its registration failed the same way: nothing of it is on the bus
  }
  for (const AnyHandler& h : handlers) _signal.UnSub(h.HandlerType(), h);
}

void MonoDI::Start() {
  // A failure in a step leaves by exception; the pass marker must not outlive it.
  struct PassReset {
    int& pass;
    ~PassReset() { pass = 0; }
  } reset{_startPass};

  _startPass = 1;
  for (size_t i = 0; i < _injectOnStart.size(); ++i)
    if (InjectedMono* c = _injectOnStart[i].Get()) c->OnSyncStart();
  _startPass = 2;
  for (size_t i = 0; i < _injectOnStart.size(); ++i)
    if (InjectedMono* c = _injectOnStart[i].Get()) c->OnSyncStartInternal();
  _wasStart = true;
  _injectOnStart.clear();
}

}  // namespace game::framework
