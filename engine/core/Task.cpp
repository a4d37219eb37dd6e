#include "engine/core/Task.h"

#include <algorithm>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

constexpr double kWaitEpsilon = 1e-6;

Task::promise_type& PromiseOf(std::coroutine_handle<> h) { return Task::Handle::from_address(h.address()).promise(); }

// The frame and scaled time a wait begins at: the pass's own, or the running engine's.
void WaitClock(unsigned long long& frame, double& time) {
  const detail::TaskPass& pass = detail::tTaskPass;
  if (pass.inPass) {
    frame = pass.frame;
    time = pass.time;
  } else if (Engine* e = Engine::Current()) {
    frame = e->GetTime().frameCount;
    time = e->GetTime().time;
  }
}

}  // namespace

// Only the task a walk is resuming runs (a task's eager start runs before anything can reach it).
bool TaskState::Running() const { return handle && handle.address() == detail::tTaskPass.current; }

void DestroyTaskFrame(TaskState& s) {
  if (s.awaited && !s.awaited->Finished()) {
    s.awaited->stopped = true;
    DestroyTaskFrame(*s.awaited);
  }
  // A running frame is freed by the scheduler's next collection, once it has stopped running.
  if (s.scheduler) s.scheduler->_needsCollect = true;
  if (s.handle && !s.Running()) {
    auto h = s.handle;
    if (s.scheduler) s.scheduler->Unlist(PromiseOf(h));
    s.handle = {};
    h.destroy();
  }
}

void TaskHandle::Stop() {
  if (!_state) return;
  const bool wasLive = !_state->Finished();
  // The task and the tasks it waits on leave their lists now; frames that are not running go
  // at once, the others once they have stopped running.
  for (TaskState* s = _state.get(); s; s = s->awaited.get()) {
    s->stopped = true;
    if (s->scheduler && s->handle) {
      s->scheduler->Unlist(PromiseOf(s->handle));
      s->scheduler->_needsCollect = true;
    }
  }
  if (wasLive && _state->scheduler) _state->scheduler->WakeParentOf(*_state);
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

std::coroutine_handle<> Task::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  TaskState& s = *p.state;
  s.done = true;
  detail::TaskPass& pass = detail::tTaskPass;
  if (pass.current == h.address()) pass.current = nullptr;  // no longer running
  if (s.scheduler) s.scheduler->_needsCollect = true;
  // A parent waiting on this task resumes in the same frame, right here: the walk counts it as
  // the task it is resuming.
  std::shared_ptr<TaskState> parent = s.parent.lock();
  if (pass.list && parent && !parent->Finished() && parent->awaited.get() == &s && parent->handle &&
      !parent->Running()) {
    parent->awaited.reset();
    parent->wait = TaskState::Wait::None;
    pass.current = parent->handle.address();
    return parent->handle;
  }
  if (s.scheduler) s.scheduler->WakeParentOf(s);  // ended off a walk: the parent resumes at the next
  return std::noop_coroutine();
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

void Task::Awaiter::await_suspend(Handle h) {
  auto& parent = h.promise().state;
  child->parent = parent;
  parent->awaited = child;
  parent->wait = TaskState::Wait::Task;
  // The child runs under the parent's host; the scheduler resumes it like any task.
  if (Engine* e = Engine::Current()) {
    e->Tasks().AdoptState(child, parent->hasHost ? parent->host.Get() : nullptr);
  }
}

void detail::QueueFrameWait(Task::promise_type& p) {
  TaskState& s = *p.state;
  unsigned long long frame = s.waitFrame;
  double time = 0.0;
  WaitClock(frame, time);
  if (s.adopted && s.scheduler) {
    s.scheduler->QueueFrame(p, frame);
  } else {
    // The first wait of a task not adopted yet: its list is chosen at adoption.
    s.wait = TaskState::Wait::Frame;
    s.waitFrame = frame;
  }
}

void WaitSeconds::await_suspend(Task::Handle h) const {
  Task::promise_type& p = h.promise();
  TaskState& s = *p.state;
  unsigned long long frame = s.waitFrame;
  double time = s.waitStart;
  WaitClock(frame, time);
  if (s.adopted && s.scheduler) {
    s.scheduler->QueueTimed(p, frame, time, seconds);
  } else {
    s.wait = TaskState::Wait::Seconds;
    s.waitFrame = frame;
    s.waitStart = time;
    s.waitSeconds = seconds;
  }
}

TaskScheduler::TaskScheduler() {
  // Room for a busy level's tasks, so the lists do not grow mid-level.
  _ready.reserve(64);
  _merged.reserve(64);
  _incoming.reserve(32);
  _timed.reserve(32);
}

TaskScheduler::~TaskScheduler() { StopAll(); }

TaskHandle TaskScheduler::Adopt(Task&& task, Component* host) { return AdoptState(task.Release(), host); }

TaskHandle TaskScheduler::AdoptState(std::shared_ptr<TaskState> s, Component* host) {
  if (!s) return {};
  s->adopted = true;
  if (host) {
    s->host = Ref<Component>(host);
    s->hasHost = true;
    auto& hosted = host->_core.tasks;
    if (hosted.capacity() == 0) hosted.reserve(8);  // hosts that run tasks mostly run a few
    hosted.push_back(s);
  }
  if (s->Finished()) {
    DestroyTaskFrame(*s);
    return TaskHandle(s);
  }
  s->scheduler = this;
  _tasks.push_back(s);
  if (s->handle) {
    Task::promise_type& p = PromiseOf(s->handle);
    p.order = _nextOrder++;
    switch (s->wait) {
      case TaskState::Wait::Frame: QueueFrame(p, s->waitFrame); break;
      case TaskState::Wait::Seconds: QueueTimed(p, s->waitFrame, s->waitStart, s->waitSeconds); break;
      case TaskState::Wait::Task: break;  // resumed by its child's end
      case TaskState::Wait::None: QueueFrame(p, 0); break;
    }
  }
  return TaskHandle(s);
}

void TaskScheduler::QueueFrame(Task::promise_type& p, unsigned long long waitFrame) {
  p.listed = Task::promise_type::Listed::Incoming;
  p.slot = static_cast<uint32_t>(_incoming.size());
  _incoming.push_back({Task::Handle::from_promise(p), p.order, waitFrame});
}

void TaskScheduler::QueueTimed(Task::promise_type& p, unsigned long long waitFrame, double waitStart,
                               double seconds) {
  p.listed = Task::promise_type::Listed::Timed;
  p.slot = static_cast<uint32_t>(_timed.size());
  _timed.push_back({Task::Handle::from_promise(p), p.order, waitFrame, waitStart, seconds});
}

namespace {

// Removes entry i of an unordered list, moving the last one into its place.
template <class List>
void SwapRemove(List& list, size_t i) {
  if (i + 1 != list.size()) {
    list[i] = list.back();
    list[i].handle.promise().slot = static_cast<uint32_t>(i);
  }
  list.pop_back();
}

template <class List>
void RemoveListed(List& list, Task::promise_type& p, Task::Handle h) {
  if (p.slot < list.size() && list[p.slot].handle == h) {
    SwapRemove(list, p.slot);
    return;
  }
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].handle == h) {
      SwapRemove(list, i);
      return;
    }
}

}  // namespace

void TaskScheduler::Unlist(Task::promise_type& p) {
  using Listed = Task::promise_type::Listed;
  const Task::Handle h = Task::Handle::from_promise(p);
  switch (p.listed) {
    case Listed::None: break;
    case Listed::Ready: {
      // A tombstone: the walk resumes it as a no-op and does not keep it. Copies a walk under
      // way has already passed over may hold the handle too; they are never resumed.
      const std::coroutine_handle<> tombstone = std::noop_coroutine();
      if (p.slot < _ready.size() && _ready[p.slot].handle == h) {
        _ready[p.slot].handle = tombstone;
        break;
      }
      for (auto& e : _ready)
        if (e.handle == h) e.handle = tombstone;
      break;
    }
    case Listed::Incoming: RemoveListed(_incoming, p, h); break;
    case Listed::Timed: RemoveListed(_timed, p, h); break;
  }
  p.listed = Listed::None;
}

void TaskScheduler::WakeParentOf(TaskState& child) {
  std::shared_ptr<TaskState> parent = child.parent.lock();
  if (!parent || parent->Finished() || parent->awaited.get() != &child || !parent->handle || parent->Running() ||
      parent->scheduler != this)
    return;
  parent->awaited.reset();
  parent->wait = TaskState::Wait::None;
  QueueFrame(PromiseOf(parent->handle), 0);
}

void TaskScheduler::TakeIncoming(unsigned long long frame, double time, float deltaTime) {
  if (_incoming.empty() && _timed.empty()) return;
  _merged.clear();
  // What joins the ready list this walk goes to the end of _merged for now.
  for (size_t i = 0; i < _incoming.size();) {
    if (_incoming[i].waitFrame < frame) {
      _merged.push_back({_incoming[i].handle, _incoming[i].order});
      SwapRemove(_incoming, i);
    } else {
      ++i;
    }
  }
  for (size_t i = 0; i < _timed.size();) {
    const TimedEntry& t = _timed[i];
    if (frame > t.waitFrame && deltaTime > 0.0f && time - t.waitStart >= t.seconds - kWaitEpsilon) {
      _merged.push_back({t.handle, t.order});
      SwapRemove(_timed, i);
    } else {
      ++i;
    }
  }
  if (_merged.empty()) return;
  auto byOrder = [](const detail::ReadyEntry& a, const detail::ReadyEntry& b) { return a.order < b.order; };
  std::sort(_merged.begin(), _merged.end(), byOrder);
  for (size_t i = 0; i < _merged.size(); ++i) {
    auto& p = PromiseOf(_merged[i].handle);
    p.listed = Task::promise_type::Listed::Ready;
  }
  if (_ready.empty() || _merged.front().order > _ready.back().order) {
    _ready.insert(_ready.end(), _merged.begin(), _merged.end());
    _merged.clear();
    return;
  }
  // Both in start order: merge them, through the scratch list, without the heap once warm.
  const size_t joining = _merged.size();
  _merged.resize(joining + _ready.size());
  std::move_backward(_merged.begin(), _merged.begin() + static_cast<std::ptrdiff_t>(joining), _merged.end());
  size_t a = 0, b = _ready.size(), out = 0;
  const size_t end = _merged.size();
  while (a < _ready.size() && b < end) _merged[out++] = _merged[b].order < _ready[a].order ? _merged[b++] : _ready[a++];
  while (a < _ready.size()) _merged[out++] = _ready[a++];
  // The rest of the joining entries are already in place.
  _ready.swap(_merged);
  _merged.clear();
}

void TaskScheduler::ResumeDue(unsigned long long frame, double time, float deltaTime) {
  if (_walking) return;
  const detail::TaskPass outer = detail::tTaskPass;
  detail::TaskPass& pass = detail::tTaskPass;
  pass = {true, frame, time, nullptr, 0, 0, nullptr};
  TakeIncoming(frame, time, deltaTime);
  // Tasks started or put on another list while this runs wait at least until the next walk;
  // tasks stopped while it runs are tombstones by then. So the walk is a resume per entry.
  _walking = true;
  detail::ReadyEntry* list = _ready.data();
  const size_t count = _ready.size();
  pass.list = list;
  for (size_t i = 0; i < count; ++i) {
    pass.current = list[i].handle.address();
    list[i].handle.resume();
  }
  _ready.resize(pass.write);
  _walking = false;
  pass = outer;
  // Frames of tasks that ended during the walk (or since the last one) are freed now.
  if (_needsCollect) Collect();
}

void TaskScheduler::Collect() {
  bool again = false;
  size_t out = 0;
  for (size_t i = 0; i < _tasks.size(); ++i) {
    auto& s = _tasks[i];
    if (s->Finished()) {
      DestroyTaskFrame(*s);
      if (!s->handle) {
        s->scheduler = nullptr;
        if (s->hasHost)
          if (Component* h = s->host.Get()) {
            auto& list = h->_core.tasks;
            list.erase(std::remove(list.begin(), list.end(), s), list.end());
          }
        continue;
      }
      again = true;  // still running: freed by a later collection
    }
    if (out != i) _tasks[out] = std::move(s);
    ++out;
  }
  _tasks.resize(out);
  _needsCollect = again;
}

void TaskScheduler::StopAll() {
  for (auto& s : _tasks) s->stopped = true;
  for (auto& s : _tasks) {
    DestroyTaskFrame(*s);
    s->scheduler = nullptr;
  }
  _tasks.clear();
  _ready.clear();
  _incoming.clear();
  _timed.clear();
}

}  // namespace engine
