#pragma once
// Frame tasks: C++20 coroutines resumed once per frame by the engine's scheduler.
//
//   Task Blink() { for (;;) { Toggle(); co_await WaitSeconds(0.5f); } }
//   _frameTask = StartTask(Blink());
//
// A task starts eagerly: calling the coroutine runs it up to its first wait. It can wait one
// frame (NextFrame), a number of seconds of scaled game time (WaitSeconds: such a wait ends in
// the first later frame by which that much scaled time has passed, so a 0 s wait ends one frame
// later and no wait ends while time stands still), or another task (co_await OtherTask()).
// It ends when its routine returns, when stopped through its handle, or when its host component
// is destroyed or the host's object is deactivated. An exception thrown out of a task ends that
// task and is logged with its stack trace; it never reaches the frame loop.
//
// The scheduler owns every coroutine frame; Task is a move-only value that hands its frame over,
// TaskHandle a weak handle to stop it or ask whether it still runs.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "engine/core/BlockPool.h"
#include "engine/core/Ref.h"

namespace engine {

class Component;

struct TaskState {
  enum class Wait : uint8_t { None, Frame, Seconds, Task };

  // What the scheduler reads and a wait writes each frame comes first, so that with the pool
  // block's header it all lies in one cache line; the rest is touched when tasks start, stop
  // or wait on each other.
  std::coroutine_handle<> handle;
  // The host's life flag (kept by `host` below), or an always-true flag for a task without one.
  const bool* hostAlive = &kNoHost;
  bool hasHost = false;
  bool adopted = false;   // handed to the scheduler
  bool running = false;   // inside resume right now
  bool done = false;      // routine ended (returned, threw)
  bool stopped = false;   // stopped from outside
  Wait wait = Wait::None;
  unsigned long long waitFrame = 0;
  double waitStart = 0.0;
  double waitSeconds = 0.0;
  Ref<Component> host;
  std::shared_ptr<TaskState> awaited;  // the child task being waited for
  std::weak_ptr<TaskState> parent;

  bool Finished() const { return done || stopped; }

  static constexpr bool kNoHost = true;
};

class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<TaskState> s) : _state(std::move(s)) {}
  bool IsRunning() const { return _state && !_state->Finished(); }
  explicit operator bool() const { return IsRunning(); }
  // Stops the task; its coroutine frame is freed once it is not running. Safe on a finished task.
  void Stop();
  bool operator==(const TaskHandle& o) const { return _state == o._state; }

 private:
  std::shared_ptr<TaskState> _state;
};

class Task {
 public:
  struct promise_type {
    // States and coroutine frames come from the engine's block pool: starting a task on a warm
    // level asks nothing of the heap.
    std::shared_ptr<TaskState> state = std::allocate_shared<TaskState>(PoolAllocator<TaskState>());

    static void* operator new(std::size_t size) { return BlockPool::Allocate(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { BlockPool::Free(frame, size); }

    Task get_return_object() {
      state->handle = std::coroutine_handle<promise_type>::from_promise(*this);
      return Task(state);
    }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept {
      state->done = true;
      return {};
    }
    void return_void() {}
    void unhandled_exception();
  };

  Task() = default;
  Task(Task&& o) noexcept : _state(std::move(o._state)) {}
  Task& operator=(Task&& o) noexcept;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task();

  bool Done() const { return !_state || _state->Finished(); }
  std::shared_ptr<TaskState> Release() { return std::move(_state); }

  // Awaiting a task runs it as a child: the parent resumes once the child has ended.
  struct Awaiter {
    std::shared_ptr<TaskState> child;
    bool await_ready() const noexcept { return !child || child->Finished(); }
    void await_suspend(std::coroutine_handle<promise_type> h);
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() && { return Awaiter{Release()}; }

 private:
  explicit Task(std::shared_ptr<TaskState> s) : _state(std::move(s)) {}
  std::shared_ptr<TaskState> _state;
};

namespace detail {
// The frame and time of the resume pass under way, so a task that waits again while being
// resumed (the usual case) need not look up its engine.
struct TaskClock {
  bool inPass = false;
  unsigned long long frame = 0;
  double time = 0.0;
};
inline thread_local TaskClock tTaskClock;
void MarkWaitOutsidePass(TaskState& s);
}  // namespace detail

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Task::promise_type> h) const {
    // A frame wait is over in any later frame: only the frame it began in is kept.
    TaskState& s = *h.promise().state;
    s.wait = TaskState::Wait::Frame;
    const detail::TaskClock& clock = detail::tTaskClock;
    if (clock.inPass) {
      s.waitFrame = clock.frame;
    } else {
      detail::MarkWaitOutsidePass(s);
    }
  }
  void await_resume() const noexcept {}
};

struct WaitSeconds {
  explicit WaitSeconds(double seconds) : seconds(seconds) {}
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Task::promise_type> h) const;
  void await_resume() const noexcept {}
};

// Owns every adopted task and resumes those whose wait is over, once per frame.
class TaskScheduler {
 public:
  ~TaskScheduler();
  // Adopts a task (already run to its first wait). A task that has already ended is freed at once.
  TaskHandle Adopt(Task&& task, Component* host);
  TaskHandle AdoptState(std::shared_ptr<TaskState> state, Component* host);
  // Frame step 5: resumes every task whose wait is over, once.
  void ResumeDue(unsigned long long frame, double time, float deltaTime);
  // Frees frames of ended tasks that are not running.
  void Collect();
  size_t Count() const { return _tasks.size(); }
  void StopAll();

 private:
  static bool Due(const TaskState& s, unsigned long long frame, double time, float deltaTime);
  // Resumes the parents of a task that has just returned, up the chain, while each one ends.
  static void ResumeParents(TaskState& child);
  std::vector<std::shared_ptr<TaskState>> _tasks;
};

// Frees a suspended coroutine frame, if the task owns one that is not running.
void DestroyTaskFrame(TaskState& s);

}  // namespace engine
