/*
 * Runs a component's lifecycle hooks and manages the frame tasks it hosts. RefreshEnabled compares
 * the state the component should have with the one last reported, and calls OnEnable or OnDisable
 * only on a change. Nothing is enabled before RunAwake has marked the component awoken.
 * Destruction first marks the component and stops its tasks; the destructor later takes it out of
 * the engine's and the scene's lists.
 */
#include "engine/core/Component.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Task.h"

namespace engine {

Component::Component() = default;

Component::~Component() {
  for (auto& t : _core.tasks) {
    t->stopped = true;
    DestroyTaskFrame(*t);
  }
  if (_core.registered)
    if (Engine* e = Engine::Current()) e->Unregister(this);
  if (_core.listedIn) _core.listedIn->UnlistComponent(this);
}

Transform& Component::GetTransform() const { return _core.object->GetTransform(); }
Scene* Component::GetScene() const { return _core.object->GetScene(); }
const std::string& Component::Name() const { return _core.object->Name(); }

void Component::SetEnabled(bool enabled) {
  if (_core.enabled == enabled) return;
  _core.enabled = enabled;
  if (_core.object && _core.object->IsLive() && _core.awoken) RefreshEnabled();
}

void Component::RunAwake() {
  if (_core.awoken) return;
  // Set before the call, so an Awake that throws isn't run a second time.
  _core.awoken = true;
  try {
    Awake();
  } catch (const std::exception& e) {
    Log::Exception(e, std::string("Awake of ") + KindName() + " on '" + Name() + "'");
  } catch (...) {
    Log::UnknownException(std::string("Awake of ") + KindName() + " on '" + Name() + "'");
  }
}

void Component::RefreshEnabled() {
  bool should = _core.enabled && _core.awoken && !IsDestroyed() && _core.object->ActiveInHierarchy();
  if (should == _core.enableCalled) return;
  // Recorded before the hook runs, so a SetEnabled(false) inside OnEnable sees the new state and
  // gets its matching OnDisable.
  _core.enableCalled = should;
  if (should) {
    try {
      OnEnable();
    } catch (const std::exception& e) {
      Log::Exception(e, std::string("OnEnable of ") + KindName() + " on '" + Name() + "'");
    }
    // OnEnable may have switched the component off again, and then no Start is queued.
    if (!_core.started && _core.enableCalled)
      if (Engine* e = Engine::Current()) e->QueueStart(this);
  } else {
    try {
      OnDisable();
    } catch (const std::exception& e) {
      Log::Exception(e, std::string("OnDisable of ") + KindName() + " on '" + Name() + "'");
    }
  }
}

void Component::MarkForDestroy() {
  if (IsDestroyed()) return;
  _core.dead = true;
  StopAllTasks();
  MarkDestroyed();
}

TaskHandle Component::StartTask(Task&& task) {
  Engine* e = Engine::Current();
  if (!e) {
    Log::Error("StartTask: no engine is running");
    return {};
  }
  if (IsDestroyed() || !_core.object->ActiveInHierarchy()) {
    Log::Error("Frame task couldn't be started because the object '" + Name() + "' is inactive or destroyed");
    // No scheduler has adopted the refused task, so its frame is destroyed here.
    auto s = task.Release();
    if (s) {
      s->stopped = true;
      DestroyTaskFrame(*s);
    }
    return {};
  }
  TaskHandle h = e->Tasks().Adopt(std::move(task), this);
  return h;
}

void Component::StopAllTasks() {
  // The list is detached first, so anything that runs while a frame is destroyed can't change the
  // vector being walked.
  auto tasks = std::move(_core.tasks);
  _core.tasks.clear();
  for (auto& t : tasks) {
    t->stopped = true;
    DestroyTaskFrame(*t);
  }
}

}  // namespace engine
