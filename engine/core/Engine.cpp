/*
 * Drives the frame loop and carries components from registration to destruction. Frame advances
 * the clock and then runs fixed steps, starts, updates, tasks and late updates, with the
 * registered systems between them, before it destroys, loads a scene and renders. Components sit
 * in one flat list in creation order; a freed slot becomes null and is squeezed out only at the
 * end of the frame, so walks by index stay valid while hooks add or remove things. Destroy marks
 * and queues, and ProcessDestroyed later runs the hooks and frees. A thread-local pointer names
 * the current engine, which the static accessors go through.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace engine {
namespace {
// Each thread has its own pointer, so an engine made on one thread is not current on another.
thread_local Engine* gCurrent = nullptr;
}

// Engines nest like a stack on a thread: the one current before is kept here and restored by the
// destructor, so they must be destroyed in reverse order of creation.
Engine::Engine(EngineConfig config) : _config(std::move(config)), _screen(_config.screenSize), _random(_config.seed) {
  _previous = gCurrent;
  gCurrent = this;
  // A step of zero would keep the fixed-step loop in Frame from ever ending, so a step that is not
  // positive and finite is ignored and the default of Time stays.
  if (_config.fixedDeltaTime > 0.0f && std::isfinite(_config.fixedDeltaTime)) _time.fixedDeltaTime = _config.fixedDeltaTime;
  _settings.Open(_config.dataDir.empty() ? std::string() : _config.dataDir + "/settings.db");
}

Engine::~Engine() {
  // Scenes go first because their OnDisable and OnDestroy hooks may still use tasks, systems and
  // settings; the current pointer is restored last for the same reason.
  UnloadAllScenes();
  _tasks.StopAll();
  _systems.clear();
  _settings.Close();
  gCurrent = _previous;
}

Engine* Engine::Current() { return gCurrent; }

Engine& Engine::Get() {
  assert(gCurrent && "No engine is running: create an engine::Engine before using scenes, time or input");
  return *gCurrent;
}

Time& Time::Get() { return Engine::Get().GetTime(); }
Input& Input::Get() { return Engine::Get().GetInput(); }
SceneManager& SceneManager::Get() { return Engine::Get().Scenes(); }
Settings& Settings::Get() { return Engine::Get().GetSettings(); }
Random& Random::Get() { return Engine::Get().GetRandom(); }

void Destroy(SceneObject* object) { Engine::Get().Destroy(object); }
void Destroy(Component* component) { Engine::Get().Destroy(component); }

void Engine::AddSystem(Phase phase, int order, const std::string& name, std::function<void()> run) {
  // The name is the key: adding one that is already present does nothing, and the first function
  // stays.
  if (HasSystem(name)) return;
  auto s = std::make_unique<System>(System{phase, order, name, std::move(run)});
  // upper_bound places the new system after those of equal phase and order, so ties run in the
  // order they were added.
  auto it = std::upper_bound(_systems.begin(), _systems.end(), s, [](const auto& a, const auto& b) {
    return a->phase != b->phase ? a->phase < b->phase : a->order < b->order;
  });
  _systems.insert(it, std::move(s));
}

bool Engine::HasSystem(const std::string& name) const {
  // Systems marked as removed don't count, so a name removed during a phase can be added again at
  // once.
  return std::any_of(_systems.begin(), _systems.end(), [&](const auto& s) { return !s->removed && s->name == name; });
}

void Engine::RemoveSystem(const std::string& name) {
  // While a phase runs, a system is only marked: erasing would shift the indices of the walk and
  // could destroy the very function that is running, as when a system removes itself.
  if (_runningSystems > 0) {
    for (auto& s : _systems)
      if (s->name == name) s->removed = true;
    return;
  }
  _systems.erase(std::remove_if(_systems.begin(), _systems.end(), [&](const auto& s) { return s->name == name; }),
                 _systems.end());
}

void Engine::RunSystems(Phase phase) {
  // Counts nested calls, since a system may run another phase; only the outermost call erases the
  // marked systems.
  ++_runningSystems;
  for (size_t i = 0; i < _systems.size(); ++i) {
    System& s = *_systems[i];
    if (s.phase != phase || s.removed) continue;
    try {
      s.run();
    } catch (const std::exception& e) {
      Log::Exception(e, "System " + s.name);
    } catch (...) {
      Log::UnknownException("System " + s.name);
    }
  }
  if (--_runningSystems == 0)
    _systems.erase(std::remove_if(_systems.begin(), _systems.end(), [](const auto& s) { return s->removed; }),
                   _systems.end());
}

// A failing call is logged with its stack trace and ends that call only; the frame goes on.
template <class F>
void Engine::Guard(Component* c, const char* what, F&& call) {
  // The log message reads the component after the call has failed, so it must outlive its own
  // hook; Destroy keeps to this by queuing instead of freeing.
  try {
    call();
  } catch (const std::exception& e) {
    Log::Exception(e, std::string(what) + " of " + c->KindName() + " on '" + c->Name() + "'");
  } catch (...) {
    Log::UnknownException(std::string(what) + " of " + c->KindName() + " on '" + c->Name() + "'");
  }
}

void Engine::Register(Component* c) {
  c->_core.creationOrder = ++_creationCounter;
  // The index lets Unregister find the slot without a search.
  c->_core.listIndex = _components.size();
  c->_core.registered = true;
  _components.push_back(c);
}

void Engine::Unregister(Component* c) {
  size_t i = c->_core.listIndex;
  // The check makes a second call, or one for a component never registered (its index is the
  // largest size_t), harmless to the list and to the count of freed slots.
  if (i < _components.size() && _components[i] == c) {
    _components[i] = nullptr;
    ++_freedSlots;
  }
  c->_core.registered = false;
}

// Keeps the creation order: [A, null, C] becomes [A, C], and C's index goes from 2 to 1. It moves
// entries, so it must not run during a walk of the list.
void Engine::CompactComponents() {
  if (_freedSlots == 0) return;
  size_t out = 0;
  for (size_t i = 0; i < _components.size(); ++i) {
    Component* c = _components[i];
    if (!c) continue;
    c->_core.listIndex = out;
    _components[out++] = c;
  }
  _components.resize(out);
  _freedSlots = 0;
}

size_t Engine::ComponentCount() const { return _components.size() - _freedSlots; }

void Engine::Frame(float dt) {
  Engine* previous = gCurrent;
  gCurrent = this;
  // The negated comparison also catches NaN. An infinite time would never drain from the
  // accumulator; a bad value becomes a frame of zero length, which still runs its updates.
  if (!(dt >= 0.0f) || !std::isfinite(dt)) dt = 0.0f;
  _time.frameCount++;
  _time.unscaledDeltaTime = dt;
  _time.frameDeltaTime = dt * _time.timeScale;
  _time.unscaledTime += dt;

  // 1. input
  _input.BeginFrame(_time.frameCount);

  // 2. fixed steps
  _accumulator += static_cast<double>(dt) * _time.timeScale;
  // Runs as many steps as the time owes and carries the rest over: 0.05 s at a step of 0.02 gives
  // two steps and leaves 0.01. The small tolerance keeps rounding from putting off a step that is
  // due.
  while (_accumulator + 1e-9 >= _time.fixedDeltaTime) {
    _accumulator -= _time.fixedDeltaTime;
    FixedStep();
  }
  // FixedStep left the fixed step in deltaTime, so the frame's own value is put back for the
  // updates. Time moves on only here: fixed steps still see the previous frame's time.
  _time.deltaTime = _time.frameDeltaTime;
  _time.time += _time.frameDeltaTime;

  // 3. first-frame calls
  RunStarts();

  // 4. updates, in creation order
  for (size_t i = 0; i < _components.size(); ++i) {
    Component* c = _components[i];
    // Checked anew for each component, so one disabled or destroyed by an earlier Update is
    // skipped, and one created during the walk waits for its Start.
    if (c && c->_core.started && c->_core.enableCalled && !c->_core.dead) Guard(c, "Update", [c] { c->Update(); });
  }

  // 5. frame tasks
  _tasks.ResumeDue(_time.frameCount, _time.time, _time.deltaTime);

  // 6. tweens
  RunSystems(Phase::AfterTasks);

  // 7. late updates, then IK
  for (size_t i = 0; i < _components.size(); ++i) {
    Component* c = _components[i];
    if (c && c->_core.started && c->_core.enableCalled && !c->_core.dead) Guard(c, "LateUpdate", [c] { c->LateUpdate(); });
  }
  RunSystems(Phase::AfterLateUpdate);

  // 8. destruction, then a requested scene load
  ProcessDestroyed();
  // Loading frees every component, so a request waits until no update or late update is walking
  // the list.
  if (_scenes._pending) LoadPendingScene();
  CompactComponents();

  // 9. render
  RunSystems(Phase::Render);
  // If no engine was current on this thread before the call, this one stays current.
  gCurrent = previous ? previous : this;
}

void Engine::FixedStep() {
  _time.inFixedStep = true;
  _time.deltaTime = _time.fixedDeltaTime;
  for (size_t i = 0; i < _components.size(); ++i) {
    Component* c = _components[i];
    if (c && c->_core.started && c->_core.enableCalled && !c->_core.dead) Guard(c, "FixedUpdate", [c] { c->FixedUpdate(); });
  }
  RunSystems(Phase::FixedStep);
  _tasks.ResumeFixedStep(_time.frameCount, _time.time);
  // Advanced last, so the step's hooks, systems and tasks see the time at which the step begins.
  _time.fixedTime += _time.fixedDeltaTime;
  _time.inFixedStep = false;
}

void Engine::RunStarts() {
  // Components made active while this runs start in the next frame's step (or in this one,
  // when they land in the list before the walk reaches its end).
  for (size_t i = 0; i < _pendingStart.size(); ++i) {
    Component* c = _pendingStart[i].Get();
    if (!c || c->_core.started || !c->_core.enableCalled) continue;
    // Set before the call, so a Start that throws is not tried again.
    c->_core.started = true;
    Guard(c, "Start", [c] { c->Start(); });
  }
  // Keep those that were pending but not active: they start when they become active again.
  _pendingStart.erase(std::remove_if(_pendingStart.begin(), _pendingStart.end(),
                                     [](const Ref<Component>& r) {
                                       Component* c = r.Get();
                                       return !c || c->_core.started;
                                     }),
                      _pendingStart.end());
}

void Engine::Destroy(SceneObject* object) {
  // Marking covers the whole subtree, so a second call, or one for a child of a destroyed object,
  // ends here.
  if (!object || object->IsDestroyed()) return;
  // Tasks stop and updates end at once; the hooks run at step 8.
  object->MarkDestroyedRecursive();
  object->_destroyQueued = true;
  Scene::BumpStructure();
  _destroyObjects.push_back(object);
}

void Engine::Destroy(Component* component) {
  if (!component || component->IsDestroyed()) return;
  component->MarkForDestroy();
  component->_core.destroyQueued = true;
  Scene::BumpStructure();
  _destroyComponents.push_back(component);
}

namespace {
// A child destroyed before its parent leaves both in the queue; the child is then dropped, and the
// parent's pass handles the subtree once from its top.
bool AncestorQueued(const SceneObject* o) {
  for (const SceneObject* p = o ? o->Parent() : nullptr; p; p = p->Parent())
    if (p->IsDestroyed()) return true;
  return false;
}

}  // namespace

void Engine::ProcessDestroyed() {
  // Hooks may destroy more, which fills the queues for another round. The limit of 64 rounds keeps
  // hooks that go on doing so from hanging the frame; what remains waits for the next call.
  for (int guard = 0; guard < 64 && (!_destroyObjects.empty() || !_destroyComponents.empty()); ++guard) {
    auto objects = std::move(_destroyObjects);
    auto components = std::move(_destroyComponents);
    _destroyObjects.clear();
    _destroyComponents.clear();

    // Drop entries that go with a destroyed ancestor; all memory is still valid here.
    std::vector<SceneObject*> roots;
    for (SceneObject* o : objects)
      if (!AncestorQueued(o)) roots.push_back(o);
    std::vector<Component*> loose;
    for (Component* c : components)
      if (!c->GetSceneObject().IsDestroyed()) loose.push_back(c);

    // All hooks of the round run before anything is freed, so a hook can still reach other objects
    // dying with it.
    for (Component* c : loose) {
      if (c->_core.enableCalled) {
        c->_core.enableCalled = false;
        Guard(c, "OnDisable", [c] { c->OnDisable(); });
      }
      if (c->_core.awoken && !c->_core.destroyedHookRun) {
        // Set first, so OnDestroy runs once even if it throws. A component that never awoke gets
        // no OnDestroy.
        c->_core.destroyedHookRun = true;
        Guard(c, "OnDestroy", [c] { c->OnDestroy(); });
      }
    }
    for (SceneObject* o : roots) RunDestroyHooks(*o);

    for (Component* c : loose) {
      SceneObject& owner = c->GetSceneObject();
      auto& list = owner._components;
      auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
      if (it != list.end()) list.erase(it);
    }
    for (SceneObject* o : roots) FreeObject(o);
  }
}

void Engine::RunDestroyHooks(SceneObject& o) {
  // An object's own components come before its children.
  for (size_t i = 0; i < o._components.size(); ++i) {
    Component* c = o._components[i].get();
    if (c->_core.enableCalled) {
      c->_core.enableCalled = false;
      Guard(c, "OnDisable", [c] { c->OnDisable(); });
    }
    if (c->_core.awoken && !c->_core.destroyedHookRun) {
      c->_core.destroyedHookRun = true;
      Guard(c, "OnDestroy", [c] { c->OnDestroy(); });
    }
  }
  for (size_t i = 0; i < o._children.size(); ++i) RunDestroyHooks(*o._children[i]);
}

void Engine::FreeObject(SceneObject* object) {
  // Detach hands over ownership, so the object is freed when the pointer is reset.
  std::unique_ptr<SceneObject> owned = object->Detach();
  owned.reset();
}

void Engine::UnloadAllScenes() {
  for (auto& scene : _scenes._scenes) {
    for (auto& root : scene->_roots) {
      root->MarkDestroyedRecursive();
    }
    for (auto& root : scene->_roots) RunDestroyHooks(*root);
  }
  // The queues hold plain pointers to objects about to be freed with their scenes; their hooks
  // have already run above.
  _destroyObjects.clear();
  _destroyComponents.clear();
  _scenes._scenes.clear();
  _scenes._active = nullptr;
  _pendingStart.clear();
}

bool Engine::LoadPendingScene() {
  if (!_scenes._pending) return true;
  int index = *_scenes._pending;
  // Cleared before any check, so a load that fails is not tried again every frame.
  _scenes._pending.reset();
  // Between levels is the moment to try again with values a failing disk kept back.
  _settings.BetweenScenes();
  if (index < 0 || index >= _scenes.SceneCountInBuildSettings()) {
    Log::Error("LoadScene: build index " + std::to_string(index) + " is outside the build list (" +
               std::to_string(_scenes.SceneCountInBuildSettings()) + " scenes)");
    return false;
  }
  const std::string& path = _scenes._buildList[static_cast<size_t>(index)];
  std::string name = path;
  // The name is the file name without its last extension: "levels/cave.json" gives "cave".
  if (auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
  if (auto dot = name.find_last_of('.'); dot != std::string::npos) name = name.substr(0, dot);
  // The new scene is built beside the running one, so a failed load discards only this and the old
  // scene plays on.
  auto staged = std::make_unique<Scene>(name, index, path);
  if (!_scenes._loader) {
    Log::Error("LoadScene: no scene loader is installed");
    return false;
  }
  std::string error;
  bool ok;
  {
    // While staging, the new scene is current for lookups of the active scene.
    ok = _scenes._loader(*staged, path, error);
  }
  if (!ok) {
    Log::Error("Scene " + Log::Escape(path, 500) + " was not loaded: " + error);
    return false;
  }
  UnloadAllScenes();
  // Time left over from the old scene must not give the new one an early fixed step.
  _accumulator = 0.0;
  Scene* scene = staged.get();
  _scenes._scenes.push_back(std::move(staged));
  // Set before waking, so Awake and OnEnable already find the new scene as the active one.
  _scenes._active = scene;
  ActivateScene(*scene);
  RunSystems(Phase::SceneLoaded);
  return true;
}

void Engine::ActivateScene(Scene& scene) {
  scene._live = true;
  // The size is read on each pass, so roots added by an Awake are visited too.
  for (size_t i = 0; i < scene._roots.size(); ++i) scene._roots[i]->WakeSubtree();
}

// Condenses names, active flags, positions and rotations into one number for comparing states.
// Objects count in the order visited, so the same objects in another order give another hash;
// scale and component fields are not covered.
uint64_t Engine::StateHash() {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* data, size_t n) {
    auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
  };
  // Rounds to a ten-thousandth: 1.00001 and 1.00002 both become 10000, while 1.0001 becomes 10001.
  auto mixFloat = [&](float f) {
    // Quantised so that the last bits of float noise don't change the hash.
    long long q = std::llround(static_cast<double>(f) * 10000.0);
    mix(&q, sizeof q);
  };
  for (auto& scene : _scenes._scenes) {
    scene->ForEachObject([&](SceneObject& o) {
      mix(o.Name().data(), o.Name().size());
      unsigned char a = o.ActiveSelf() ? 1 : 0;
      mix(&a, 1);
      glm::vec3 p = o.GetTransform().Position();
      glm::quat q = o.GetTransform().Rotation();
      // q and -q are the same rotation, so the sign is settled before hashing.
      if (q.w < 0) q = -q;
      for (int i = 0; i < 3; ++i) mixFloat(p[i]);
      mixFloat(q.x);
      mixFloat(q.y);
      mixFloat(q.z);
      mixFloat(q.w);
    });
  }
  return h;
}

}  // namespace engine
