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

// Only the task a walk is resuming runs, or the parent its end resumed (a task's eager start runs
// before anything can reach it).
bool TaskState::Running() const {
  const detail::TaskPass& pass = detail::tTaskPass;
  return handle && (handle.address() == pass.current || handle.address() == pass.resumed);
}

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

Task::promise_type::FinalTransfer Task::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
#if defined(__EMSCRIPTEN__)
  // Nothing here may touch this awaiter after the call: the parent may destroy this task's frame.
  HandOff(h).resume();
#else
  return HandOff(h);
#endif
}

std::coroutine_handle<> Task::promise_type::FinalAwaiter::HandOff(Handle h) noexcept {
  promise_type& p = h.promise();
  TaskState& s = *p.state;
  s.done = true;
  p.listed = promise_type::Listed::None;
  detail::TaskPass& pass = detail::tTaskPass;
  if (pass.current == h.address()) pass.current = nullptr;  // no longer running
  if (pass.resumed == h.address()) pass.resumed = nullptr;
  if (s.scheduler) s.scheduler->_needsCollect = true;
  // A parent waiting on this task resumes in the same frame, right here: the walk counts it as
  // the task it is resuming.
  std::shared_ptr<TaskState> parent = s.parent.lock();
  if (pass.walking && parent && !parent->Finished() && parent->awaited.get() == &s && parent->handle &&
      !parent->Running()) {
    parent->awaited.reset();
    parent->wait = TaskState::Wait::None;
    pass.resumed = parent->handle.address();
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
  promise_type& p = h.promise();
  p.listed = promise_type::Listed::None;  // resumed by the child's end
  detail::TaskPass& pass = detail::tTaskPass;
  if (pass.resumed == h.address()) pass.resumed = nullptr;
  auto& parent = p.state;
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
  if (tTaskPass.resumed == Task::Handle::from_promise(p).address()) tTaskPass.resumed = nullptr;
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

void detail::QueueFixedWait(Task::promise_type& p) {
  TaskState& s = *p.state;
  if (tTaskPass.resumed == Task::Handle::from_promise(p).address()) tTaskPass.resumed = nullptr;
  if (s.adopted && s.scheduler) {
    s.scheduler->QueueFixed(p);
  } else {
    s.wait = TaskState::Wait::FixedStep;
  }
}

void WaitSeconds::await_suspend(Task::Handle h) const {
  Task::promise_type& p = h.promise();
  TaskState& s = *p.state;
  if (detail::tTaskPass.resumed == h.address()) detail::tTaskPass.resumed = nullptr;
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
  _joining.reserve(32);
  _incoming.reserve(32);
  _timed.reserve(32);
  _fixed.reserve(32);
  _fixedWalk.reserve(32);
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
      case TaskState::Wait::FixedStep: QueueFixed(p); break;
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

void TaskScheduler::QueueFixed(Task::promise_type& p) {
  p.listed = Task::promise_type::Listed::Fixed;
  p.slot = static_cast<uint32_t>(_fixed.size());
  _fixed.push_back(Task::Handle::from_promise(p));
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
      if (p.slot < _ready.size() && _ready[p.slot] == h) {
        _ready[p.slot] = tombstone;
      } else {
        for (auto& e : _ready)
          if (e == h) e = tombstone;
      }
      // A running task puts itself back on the ready list when it waits a frame again (and is
      // freed from there); it stays listed.
      if (p.state->Running()) return;
      break;
    }
    case Listed::Incoming: RemoveListed(_incoming, p, h); break;
    case Listed::Timed: RemoveListed(_timed, p, h); break;
    case Listed::Fixed: {
      size_t i = p.slot < _fixed.size() && _fixed[p.slot] == h ? p.slot : _fixed.size();
      if (i == _fixed.size())
        i = static_cast<size_t>(std::find(_fixed.begin(), _fixed.end(), h) - _fixed.begin());
      if (i < _fixed.size()) {
        if (i + 1 != _fixed.size()) {
          _fixed[i] = _fixed.back();
          _fixed[i].promise().slot = static_cast<uint32_t>(i);
        }
        _fixed.pop_back();
      }
      break;
    }
    case Listed::FixedWalk: {
      // The walk under way skips it.
      const std::coroutine_handle<> tombstone = std::noop_coroutine();
      for (auto& e : _fixedWalk)
        if (e == h) e = tombstone;
      break;
    }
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
  _joining.clear();
  // What joins the ready list this walk.
  for (size_t i = 0; i < _incoming.size();) {
    if (_incoming[i].waitFrame < frame) {
      _joining.push_back(_incoming[i]);
      SwapRemove(_incoming, i);
    } else {
      ++i;
    }
  }
  for (size_t i = 0; i < _timed.size();) {
    const TimedEntry& t = _timed[i];
    if (frame > t.waitFrame && deltaTime > 0.0f && time - t.waitStart >= t.seconds - kWaitEpsilon) {
      _joining.push_back({t.handle, t.order, t.waitFrame});
      SwapRemove(_timed, i);
    } else {
      ++i;
    }
  }
  if (_joining.empty()) return;
  std::sort(_joining.begin(), _joining.end(),
            [](const IncomingEntry& a, const IncomingEntry& b) { return a.order < b.order; });
  for (const IncomingEntry& e : _joining) e.handle.promise().listed = Task::promise_type::Listed::Ready;
  // Tombstones go first: the ready list's start order is read from the tasks themselves.
  const std::coroutine_handle<> tombstone = std::noop_coroutine();
  _ready.erase(std::remove(_ready.begin(), _ready.end(), tombstone), _ready.end());
  auto orderOf = [](std::coroutine_handle<> h) { return PromiseOf(h).order; };
  if (_ready.empty() || _joining.front().order > orderOf(_ready.back())) {
    for (const IncomingEntry& e : _joining) _ready.push_back(e.handle);
    return;
  }
  // Both in start order: merge them, through the scratch list, without the heap once warm.
  _merged.clear();
  size_t a = 0, b = 0;
  while (a < _ready.size() && b < _joining.size())
    _merged.push_back(_joining[b].order < orderOf(_ready[a]) ? std::coroutine_handle<>(_joining[b++].handle) : _ready[a++]);
  while (a < _ready.size()) _merged.push_back(_ready[a++]);
  while (b < _joining.size()) _merged.push_back(_joining[b++].handle);
  _ready.swap(_merged);
  _merged.clear();
}

void TaskScheduler::ResumeDue(unsigned long long frame, double time, float deltaTime) {
  if (_walking) return;
  const detail::TaskPass outer = detail::tTaskPass;
  detail::TaskPass& pass = detail::tTaskPass;
  pass = {true, false, frame, time, nullptr, nullptr, nullptr};
  TakeIncoming(frame, time, deltaTime);
  // Tasks started or put on another list while this runs wait at least until the next walk;
  // tasks stopped while it runs are tombstones by then. So the walk is a resume per entry.
  _walking = true;
  std::coroutine_handle<>* const list = _ready.data();
  const size_t count = _ready.size();
  size_t write = 0;
  pass.walking = true;
  for (size_t i = 0; i < count; ++i) {
    std::coroutine_handle<> h = list[i];  // not const: older libraries declare resume() non-const
    pass.current = h.address();
    h.resume();
    if (pass.again == h.address()) [[likely]] {
      // Waits a frame again: back on the list at `write`, which the walk has read past.
      pass.again = nullptr;
      PromiseOf(h).slot = static_cast<uint32_t>(write);
      list[write++] = h;
    } else if (pass.again) {
      // A parent its child's end resumed waits a frame: it joins the list in its turn next walk.
      Task::promise_type& p = PromiseOf(std::coroutine_handle<>::from_address(pass.again));
      pass.again = nullptr;
      pass.resumed = nullptr;
      QueueFrame(p, frame);
    }
  }
  _ready.resize(write);
  _walking = false;
  pass = outer;
  // Frames of tasks that ended during the walk (or since the last one) are freed now.
  if (_needsCollect) Collect();
}

void TaskScheduler::ResumeFixedStep(unsigned long long frame, double time) {
  if (_fixedWalking || _fixed.empty()) return;
  const detail::TaskPass outer = detail::tTaskPass;
  detail::TaskPass& pass = detail::tTaskPass;
  // Not a walk of the ready list: a task here that waits a fixed step again waits for the next;
  // one that waits a frame resumes in this frame's walk, which comes after the fixed steps (its
  // wait counts as begun in the frame before).
  pass = {true, false, frame > 0 ? frame - 1 : 0, time, nullptr, nullptr, nullptr};
  _fixedWalking = true;
  std::sort(_fixed.begin(), _fixed.end(),
            [](const Task::Handle& a, const Task::Handle& b) { return a.promise().order < b.promise().order; });
  _fixedWalk.clear();
  for (const Task::Handle& h : _fixed) {
    h.promise().listed = Task::promise_type::Listed::FixedWalk;
    _fixedWalk.push_back(h);
  }
  _fixed.clear();
  const std::coroutine_handle<> tombstone = std::noop_coroutine();
  for (size_t i = 0; i < _fixedWalk.size(); ++i) {
    std::coroutine_handle<> h = _fixedWalk[i];
    if (h == tombstone) continue;
    PromiseOf(h).listed = Task::promise_type::Listed::None;
    _fixedWalk[i] = tombstone;
    pass.current = h.address();
    h.resume();
    pass.current = nullptr;
    pass.resumed = nullptr;
  }
  _fixedWalk.clear();
  _fixedWalking = false;
  pass = outer;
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
  _fixed.clear();
  _fixedWalk.clear();
}

}  // namespace engine
