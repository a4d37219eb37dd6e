#pragma once
// The frame loop and the run-wide engine state. One Engine is current per thread; the game's
// code reaches time, input, scenes and settings through it.
//
// Frame(dt), in order:
//   1 input          queued pointer and key events become this frame's state
//   2 fixed steps    as many as the accumulated scaled time holds: FixedUpdate, the
//                    fixed-step systems (rope solver, physics) in their order, then the tasks
//                    waiting for a fixed step (NextFixedStep)
//   3 Start          of components that have not had one
//   4 Update         of every active, enabled component, in creation order
//   5 frame tasks    every task whose wait is over resumes once
//   6 tweens         (AfterTasks systems)
//   7 LateUpdate     then the AfterLateUpdate systems (IK)
//   8 destruction    of what was destroyed this frame; then a requested scene load
//   9 render         (Render systems; none headless)

#include <glm/glm.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Settings.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"

namespace engine {

struct EngineConfig {
  std::string dataDir;             // user data folder; empty keeps settings in memory
  bool headless = true;
  uint64_t seed = 1;
  glm::ivec2 screenSize{540, 960};
  float fixedDeltaTime = Time::kFixedDeltaTime;  // seconds of one physics and rope step
};

// SceneLoaded runs once after a loaded scene has woken (its Awake and OnEnable calls), still in the
// frame that loaded it: the moment to build what the level's first frame would otherwise build.
enum class Phase { FixedStep, AfterTasks, AfterLateUpdate, Render, SceneLoaded };

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();
  static Engine& Get();  // asserts there is one

  void Frame(float dt);

  Time& GetTime() { return _time; }
  Input& GetInput() { return _input; }
  SceneManager& Scenes() { return _scenes; }
  Settings& GetSettings() { return _settings; }
  Random& GetRandom() { return _random; }
  TaskScheduler& Tasks() { return _tasks; }
  const EngineConfig& Config() const { return _config; }
  const std::string& DataDir() const { return _config.dataDir; }
  bool Headless() const { return _config.headless; }
  glm::ivec2 ScreenSize() const { return _screen; }
  void SetScreenSize(glm::ivec2 size) { _screen = size; }
  // The player's interface size (1 = as authored), which the UI canvases scale by.
  float InterfaceScale() const { return _interfaceScale; }
  void SetInterfaceScale(float scale) { _interfaceScale = scale; }
  // The screen's safe-area insets in pixels (left, right, top, bottom), set by the platform layer.
  glm::vec4 SafeAreaInsets() const { return _safeInsets; }
  void SetSafeAreaInsets(glm::vec4 insets) { _safeInsets = insets; }

  // Systems run at a phase of the frame, by ascending order; a name is installed once.
  void AddSystem(Phase phase, int order, const std::string& name, std::function<void()> run);
  bool HasSystem(const std::string& name) const;
  void RemoveSystem(const std::string& name);

  // Marks the object (with its subtree) or component destroyed at once; frees it at step 8.
  void Destroy(SceneObject* object);
  void Destroy(Component* component);

  // Loads the requested scene now (used before the first frame). Returns false when it failed.
  bool LoadPendingScene();
  // Makes a staged scene live: its creation hooks run in hierarchy order.
  void ActivateScene(Scene& scene);

  // A stable hash of every loaded object's active flag and world pose.
  uint64_t StateHash();

  void RequestQuit() { _quit = true; }
  bool QuitRequested() const { return _quit; }

  size_t ComponentCount() const;

 private:
  friend class SceneObject;
  friend class Component;

  struct System {
    Phase phase;
    int order;
    std::string name;
    std::function<void()> run;
    bool removed = false;  // removed while systems were running; dropped after the walk
  };

  void Register(Component* c);
  void Unregister(Component* c);
  void QueueStart(Component* c) { _pendingStart.push_back(Ref<Component>(c)); }
  void RunSystems(Phase phase);
  template <class F>
  static void Guard(Component* c, const char* what, F&& call);
  void FixedStep();
  void RunStarts();
  void ProcessDestroyed();
  void FreeObject(SceneObject* object);
  static void RunDestroyHooks(SceneObject& o);
  void UnloadAllScenes();
  void CompactComponents();

  EngineConfig _config;
  glm::ivec2 _screen;
  float _interfaceScale = 1.0f;
  glm::vec4 _safeInsets{0.0f};
  Time _time;
  Input _input;
  SceneManager _scenes;
  Settings _settings;
  Random _random;
  TaskScheduler _tasks;
  // Each system keeps its place in memory, so it is called where it lies even when a system
  // adds or removes systems while it runs.
  std::vector<std::unique_ptr<System>> _systems;
  int _runningSystems = 0;
  std::vector<Component*> _components;  // creation order; nullptr where freed
  size_t _freedSlots = 0;
  std::vector<Ref<Component>> _pendingStart;
  std::vector<SceneObject*> _destroyObjects;
  std::vector<Component*> _destroyComponents;
  double _accumulator = 0.0;
  unsigned long long _creationCounter = 0;
  bool _quit = false;
  Engine* _previous = nullptr;
};

// Shorthands for the current engine.
void Destroy(SceneObject* object);
void Destroy(Component* component);

}  // namespace engine
