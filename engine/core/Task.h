#pragma once
// Frame tasks: C++20 coroutines resumed once per frame by the engine's scheduler.
//
//   Task Blink() { for (;;) { Toggle(); co_await WaitSeconds(0.5f); } }
//   _frameTask = StartTask(Blink());
//
// A task starts eagerly: calling the coroutine runs it up to its first wait. It can wait one
// frame (NextFrame), a number of seconds of scaled game time (WaitSeconds: such a wait ends in
// the first later frame by which that much scaled time has passed, so a 0 s wait ends one frame
// later and no wait ends while time stands still), the next fixed step (NextFixedStep), or
// another task (co_await OtherTask()). A task that changes what the fixed steps simulate (a
// rope's rest length, a pull) waits fixed steps: each step's change then meets the next step's
// physics, one step's change per step whatever the frame rate.
// It ends when its routine returns, when stopped through its handle, or when its host component
// is destroyed or the host's object is deactivated. An exception thrown out of a task ends that
// task and is logged with its stack trace; it never reaches the frame loop.
//
// Tasks resume in the order they were started. The scheduler owns every coroutine frame; Task
// is a move-only value that hands its frame over, TaskHandle a weak handle to stop it or ask
// whether it still runs.
//
// How the scheduler keeps the frame step cheap: a task waiting one frame sits as a bare handle
// on a ready list, in start order, and puts itself back on that list when it waits again, so a
// frame's walk is one resume per task and nothing else. Everything that takes a task off the
// list (a stop, its host's death, its end) happens when it happens, not on the walk: the entry
// becomes a tombstone that resumes nothing. Tasks waiting seconds keep a list of their own,
// looked over once per frame; a task waiting on another is on no list and is resumed by that
// task's end.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "engine/core/BlockPool.h"
#include "engine/core/Ref.h"

namespace engine {

class Component;
class TaskScheduler;

struct TaskState {
  enum class Wait : uint8_t { None, Frame, Seconds, Task, FixedStep };

  std::coroutine_handle<> handle;
  TaskScheduler* scheduler = nullptr;  // set when adopted, cleared when the scheduler lets go
  bool hasHost = false;
  bool adopted = false;  // handed to the scheduler
  bool done = false;     // routine ended (returned, threw)
  bool stopped = false;  // stopped from outside
  // The wait a task began before it was adopted (its eager start), placed on a list at adoption.
  Wait wait = Wait::None;
  unsigned long long waitFrame = 0;
  double waitStart = 0.0;
  double waitSeconds = 0.0;
  Ref<Component> host;
  std::shared_ptr<TaskState> awaited;  // the child task being waited for
  std::weak_ptr<TaskState> parent;

  bool Finished() const { return done || stopped; }
  // Inside a resume right now (its frame may not be freed).
  bool Running() const;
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
    // Which of the scheduler's lists holds the task's handle.
    enum class Listed : uint8_t { None, Ready, Incoming, Timed, Fixed, FixedWalk };

    // States and coroutine frames come from the engine's block pool: starting a task on a warm
    // level asks nothing of the heap.
    std::shared_ptr<TaskState> state = std::allocate_shared<TaskState>(PoolAllocator<TaskState>());
    // What the frame's walk reads and writes lives here, in the coroutine frame it touches anyway.
    unsigned long long order = 0;  // start order, from 1 at adoption; 0 before
    uint32_t slot = 0;             // where on its list it was put last (a hint, checked on use)
    Listed listed = Listed::None;

    static void* operator new(std::size_t size) { return BlockPool::Allocate(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { BlockPool::Free(frame, size); }

    Task get_return_object() {
      state->handle = std::coroutine_handle<promise_type>::from_promise(*this);
      return Task(state);
    }
    std::suspend_never initial_suspend() noexcept { return {}; }
    // The end: a parent waiting on this task resumes at once, in its place: by a tail call
    // where there is one; in the browser (no tail calls in its WebAssembly) by a plain call, a
    // stack frame for each ending task in a chain.
#if defined(__EMSCRIPTEN__)
    using FinalTransfer = void;
#else
    using FinalTransfer = std::coroutine_handle<>;
#endif
    struct FinalAwaiter {
      bool await_ready() const noexcept { return false; }
      FinalTransfer await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      static std::coroutine_handle<> HandOff(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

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
    void await_suspend(Handle h);
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() && { return Awaiter{Release()}; }

 private:
  explicit Task(std::shared_ptr<TaskState> s) : _state(std::move(s)) {}
  std::shared_ptr<TaskState> _state;
};

namespace detail {
// The pass under way: its frame and time, whether a walk of the ready list is under way, the
// task it is resuming (`current`), and a parent resumed by its child's end (`resumed`), which
// runs too. A task of the walk that waits one frame again only says so (`again`): the walk puts
// it back on the list, behind the tasks before it, so the list is rebuilt in place, in order.
struct TaskPass {
  bool inPass = false;
  bool walking = false;
  unsigned long long frame = 0;
  double time = 0.0;
  void* current = nullptr;
  void* resumed = nullptr;
  void* again = nullptr;
};
inline thread_local TaskPass tTaskPass;
// A frame wait that is not the walk's own re-wait: a new task, a parent resumed by its child's
// end, a task resumed from the seconds list.
void QueueFrameWait(Task::promise_type& p);
void QueueFixedWait(Task::promise_type& p);
}  // namespace detail

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const {
    Task::promise_type& p = h.promise();
    detail::TaskPass& pass = detail::tTaskPass;
    // The usual case: a task of the walk, back onto the ready list it came from.
    if (pass.walking && p.order != 0) [[likely]] {
      pass.again = h.address();
      return;
    }
    detail::QueueFrameWait(p);
  }
  void await_resume() const noexcept {}
};

// Resumes the task in the next fixed step (of this frame or a later one), after that step's
// systems (ropes, physics) have run, with deltaTime the fixed step: what it changes then meets
// the following step. While time stands still no fixed step comes and the task waits. From
// inside a fixed step, NextFrame resumes in the same frame's walk, after its fixed steps.
struct NextFixedStep {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const { detail::QueueFixedWait(h.promise()); }
  void await_resume() const noexcept {}
};

struct WaitSeconds {
  explicit WaitSeconds(double seconds) : seconds(seconds) {}
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};

// Owns every adopted task and resumes those whose wait is over, once per frame.
class TaskScheduler {
 public:
  TaskScheduler();
  ~TaskScheduler();
  // Adopts a task (already run to its first wait). A task that has already ended is freed at once.
  TaskHandle Adopt(Task&& task, Component* host);
  TaskHandle AdoptState(std::shared_ptr<TaskState> state, Component* host);
  // Frame step 5: resumes every task whose wait is over, once, in start order.
  void ResumeDue(unsigned long long frame, double time, float deltaTime);
  // Inside a fixed step: resumes every task waiting for it, once, in start order. A task that
  // waits a fixed step again waits for the next one.
  void ResumeFixedStep(unsigned long long frame, double time);
  // Frees frames of ended tasks that are not running.
  void Collect();
  size_t Count() const { return _tasks.size(); }
  void StopAll();

 private:
  friend void detail::QueueFrameWait(Task::promise_type& p);
  friend void detail::QueueFixedWait(Task::promise_type& p);
  friend struct WaitSeconds;
  friend struct Task::promise_type::FinalAwaiter;
  friend void DestroyTaskFrame(TaskState& s);
  friend class TaskHandle;

  struct IncomingEntry {
    Task::Handle handle;
    unsigned long long order;
    unsigned long long waitFrame;  // due in any later frame
  };
  struct TimedEntry {
    Task::Handle handle;
    unsigned long long order;
    unsigned long long waitFrame;
    double waitStart;
    double seconds;
  };

  void QueueFrame(Task::promise_type& p, unsigned long long waitFrame);
  void QueueFixed(Task::promise_type& p);
  void QueueTimed(Task::promise_type& p, unsigned long long waitFrame, double waitStart, double seconds);
  // Takes a task whose frame is about to be freed off whichever list holds it.
  void Unlist(Task::promise_type& p);
  // Puts the tasks that became due since the last walk into the ready list, in start order.
  void TakeIncoming(unsigned long long frame, double time, float deltaTime);
  // A parent whose child has ended without returning (stopped) resumes at the next walk.
  void WakeParentOf(TaskState& child);

  std::vector<std::shared_ptr<TaskState>> _tasks;  // every adopted task, in start order
  std::vector<std::coroutine_handle<>> _ready;   // due at the next walk, in start order
  std::vector<std::coroutine_handle<>> _merged;  // scratch of TakeIncoming
  std::vector<IncomingEntry> _joining;           // scratch of TakeIncoming
  std::vector<IncomingEntry> _incoming;            // frame waits begun off the walk, any order
  std::vector<TimedEntry> _timed;                  // seconds waits, any order
  std::vector<Task::Handle> _fixed;                // waiting for the next fixed step, any order
  std::vector<std::coroutine_handle<>> _fixedWalk;  // the fixed step's walk, in start order
  bool _fixedWalking = false;
  unsigned long long _nextOrder = 1;
  bool _walking = false;
  bool _needsCollect = false;
};

// Frees a suspended coroutine frame, if the task owns one that is not running.
void DestroyTaskFrame(TaskState& s);

}  // namespace engine
