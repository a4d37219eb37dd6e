#include "engine/core/Task.h"

#include <algorithm>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

constexpr double kWaitEpsilon = 1e-6;

using Clock = detail::TaskClock;

void MarkWait(TaskState& s, TaskState::Wait wait, double seconds) {
  s.wait = wait;
  s.waitSeconds = seconds;
  if (detail::tTaskClock.inPass) {
    s.waitFrame = detail::tTaskClock.frame;
    s.waitStart = detail::tTaskClock.time;
  } else if (Engine* e = Engine::Current()) {
    s.waitFrame = e->GetTime().frameCount;
    s.waitStart = e->GetTime().time;
  }
}

void StopTree(TaskState& s) {
  s.stopped = true;
  if (s.awaited) {
    StopTree(*s.awaited);
  }
}

}  // namespace

void DestroyTaskFrame(TaskState& s) {
  if (s.awaited && !s.awaited->Finished()) {
    s.awaited->stopped = true;
    DestroyTaskFrame(*s.awaited);
  }
  if (s.handle && !s.running) {
    auto h = s.handle;
    s.handle = {};
    h.destroy();
  }
}

void TaskHandle::Stop() {
  if (!_state) return;
  StopTree(*_state);
  DestroyTaskFrame(*_state);
}

void Task::promise_type::unhandled_exception() {
  state->done = true;
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Exception(e, "Frame task failed");
  } catch (...) {
    Log::UnknownException("Frame task failed");
  }
}

Task& Task::operator=(Task&& o) noexcept {
  if (this != &o) {
    if (_state && !_state->adopted) {
      _state->stopped = true;
      DestroyTaskFrame(*_state);
    }
    _state = std::move(o._state);
  }
  return *this;
}

Task::~Task() {
  // A task that was never handed to a scheduler dies with its value.
  if (_state && !_state->adopted) {
    _state->stopped = true;
    DestroyTaskFrame(*_state);
  }
}

void Task::Awaiter::await_suspend(std::coroutine_handle<promise_type> h) {
  auto& parent = h.promise().state;
  child->parent = parent;
  parent->awaited = child;
  MarkWait(*parent, TaskState::Wait::Task, 0);
  // The child runs under the parent's host; the scheduler resumes it like any task.
  if (Engine* e = Engine::Current()) {
    e->Tasks().AdoptState(child, parent->hasHost ? parent->host.Get() : nullptr);
  }
}

void detail::MarkWaitOutsidePass(TaskState& s) {
  if (Engine* e = Engine::Current()) {
    s.waitFrame = e->GetTime().frameCount;
    s.waitStart = e->GetTime().time;
  }
}

void WaitSeconds::await_suspend(std::coroutine_handle<Task::promise_type> h) const {
  MarkWait(*h.promise().state, TaskState::Wait::Seconds, seconds);
}


TaskScheduler::~TaskScheduler() { StopAll(); }

TaskHandle TaskScheduler::Adopt(Task&& task, Component* host) { return AdoptState(task.Release(), host); }

TaskHandle TaskScheduler::AdoptState(std::shared_ptr<TaskState> s, Component* host) {
  if (!s) return {};
  s->adopted = true;
  if (host) {
    s->host = Ref<Component>(host);
    s->hostAlive = &s->host.Token()->alive;
    s->hasHost = true;
    auto& hosted = host->_core.tasks;
    if (hosted.capacity() == 0) hosted.reserve(8);  // hosts that run tasks mostly run a few
    hosted.push_back(s);
  }
  if (s->Finished()) {
    DestroyTaskFrame(*s);
  } else {
    _tasks.push_back(s);
  }
  return TaskHandle(s);
}

bool TaskScheduler::Due(const TaskState& s, unsigned long long frame, double time, float deltaTime) {
  switch (s.wait) {
    case TaskState::Wait::None: return true;
    case TaskState::Wait::Frame: return frame > s.waitFrame;
    case TaskState::Wait::Seconds:
      return frame > s.waitFrame && deltaTime > 0.0f && time - s.waitStart >= s.waitSeconds - kWaitEpsilon;
    case TaskState::Wait::Task: return !s.awaited || s.awaited->Finished();
  }
  return false;
}

void TaskScheduler::ResumeDue(unsigned long long frame, double time, float deltaTime) {
  // Tasks started while this runs wait at least until the next frame, so walking the tasks
  // there were at the start is exact. Nothing leaves the list before Collect, and the walk
  // reads each entry by index, so the list may grow under it.
  const Clock outer = detail::tTaskClock;
  detail::tTaskClock = {true, frame, time};
  bool anyEnded = false;
  const size_t count = _tasks.size();
  for (size_t i = 0; i < count; ++i) {
    TaskState* s = _tasks[i].get();
    // The usual case first: a live task of a live host, waiting one frame that is over. Its
    // resume reads nothing beyond the state's first cache line and the coroutine frame.
    if (s->wait == TaskState::Wait::Frame && *s->hostAlive && !s->Finished() && s->handle) [[likely]] {
      if (frame <= s->waitFrame) continue;
      s->wait = TaskState::Wait::None;
      s->running = true;
      s->handle.resume();
      s->running = false;
      if (!s->Finished()) [[likely]]
        continue;
      anyEnded = true;
      if (s->done) ResumeParents(*s);
      continue;
    }
    if (s->Finished() || !s->handle) {
      anyEnded = true;
      continue;
    }
    if (s->hasHost && !s->host) {
      s->stopped = true;
      anyEnded = true;
      continue;
    }
    if (!Due(*s, frame, time, deltaTime)) continue;
    s->wait = TaskState::Wait::None;
    if (s->awaited) s->awaited.reset();
    s->running = true;
    s->handle.resume();
    s->running = false;
    if (!s->Finished()) continue;
    anyEnded = true;
    if (s->done) ResumeParents(*s);
  }
  detail::tTaskClock = outer;
  // Tasks ended from outside (stopped through a handle, their host gone) are found by the
  // next walk; only a walk that met an ended task compacts the list.
  if (anyEnded) Collect();
}

void TaskScheduler::ResumeParents(TaskState& child) {
  // A parent waiting on a task resumes in the same frame that its child ends.
  for (TaskState* cur = &child; cur->done;) {
    auto parent = cur->parent.lock();
    if (!parent || parent->Finished() || parent->running || parent->awaited.get() != cur || !parent->handle) break;
    cur = parent.get();
    cur->wait = TaskState::Wait::None;
    if (cur->awaited) cur->awaited.reset();
    cur->running = true;
    cur->handle.resume();
    cur->running = false;
    if (!cur->Finished()) break;
  }
}

void TaskScheduler::Collect() {
  size_t out = 0;
  for (size_t i = 0; i < _tasks.size(); ++i) {
    auto& s = _tasks[i];
    if (s->Finished()) {
      DestroyTaskFrame(*s);
      if (s->hasHost)
        if (Component* h = s->host.Get()) {
          auto& list = h->_core.tasks;
          list.erase(std::remove(list.begin(), list.end(), s), list.end());
        }
      continue;
    }
    if (out != i) _tasks[out] = std::move(s);
    ++out;
  }
  _tasks.resize(out);
}

void TaskScheduler::StopAll() {
  for (auto& s : _tasks) {
    s->stopped = true;
    DestroyTaskFrame(*s);
  }
  _tasks.clear();
}

}  // namespace engine
