#pragma once
// Base of everything that can be attached to a scene object.
//
// Lifecycle (driven by the frame loop, never by other components):
//   Awake      once, when created on an active object, or at the object's first activation
//   OnEnable   each time it becomes enabled and active in the hierarchy (after Awake)
//   Start      once, in the frame step before its first Update
//   FixedUpdate / Update / LateUpdate while active and enabled, after Start
//   OnDisable  when it stops being enabled and active, and before destruction
//   OnDestroy  once, at the end of the frame in which it was destroyed

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Ref.h"

namespace engine {

class SceneObject;
class Transform;
class Scene;
class Engine;
class Task;
class TaskHandle;
struct TaskState;

class Component : public Object {
 public:
  Component();
  ~Component() override;

  SceneObject& GetSceneObject() const { return *_core.object; }
  Transform& GetTransform() const;
  Scene* GetScene() const;
  const std::string& Name() const;

  bool Enabled() const { return _core.enabled; }
  void SetEnabled(bool enabled);
  // Enabled, and its object active in the hierarchy (and not destroyed).
  bool IsActiveAndEnabled() const { return _core.enableCalled; }

  // Starts a frame task hosted by this component: it runs at once up to its first wait, then
  // resumes once per frame; it stops when stopped through the handle, when this component is
  // destroyed, or when its object is deactivated.
  TaskHandle StartTask(Task&& task);
  void StopAllTasks();

  // Kind name from the component registry, or a generic name when unregistered.
  virtual const char* KindName() const { return "Component"; }

  // Convenience lookups on the component's own object.
  template <class T>
  T* GetComponent() const;

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class SceneObject;
  friend class Engine;
  friend class TaskScheduler;
  friend class Scene;

  // Engine state kept in one place so derived classes never collide with it.
  struct Core {
    SceneObject* object = nullptr;
    bool enabled = true;
    bool awoken = false;
    bool enableCalled = false;
    bool started = false;
    bool destroyQueued = false;
    bool dead = false;  // destroyed, hooks pending
    bool destroyedHookRun = false;
    unsigned long long creationOrder = 0;
    size_t listIndex = static_cast<size_t>(-1);
    bool registered = false;
    Scene* listedIn = nullptr;  // the scene whose kind lists hold it
    std::vector<std::shared_ptr<TaskState>> tasks;
  } _core;

  void RunAwake();
  void RefreshEnabled();  // calls OnEnable / OnDisable to match enabled && active in hierarchy
  void MarkForDestroy();
};

}  // namespace engine

// Scene objects use components in their templates; both headers come together.
#include "engine/core/SceneObject.h"
