#pragma once
// The tween manager: one per engine, advanced once per frame at the tween step (after the frame
// tasks, before LateUpdate) with the frame's scaled time, or unscaled time for tweens that ask.
//
// Records live in a pool that only grows to the largest number of tweens alive at once; a
// finished tween's slot is reused with a new generation, so a stale handle never reaches the
// tween that took its slot. Running a frame allocates nothing.
//
// The update is safe against what completion callbacks and setters do: they may start tweens
// (those first advance in the next frame), kill or complete any tween (a killed tween is skipped
// for the rest of the pass) and destroy objects (a tween whose target is destroyed ends
// silently at its next step). An exception thrown by a setter or a callback ends that tween and
// is logged; the others go on.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "engine/tween/Tween.h"

namespace engine {
class Engine;
}

namespace engine::tween {

class TweenManager : public std::enable_shared_from_this<TweenManager> {
 public:
  // The name and order of the manager's frame system.
  static constexpr const char* kSystemName = "tweens";
  static constexpr int kSystemOrder = 0;

  // The current engine's manager, installed into its frame on first use.
  static TweenManager& Get();
  static TweenManager& Of(Engine& engine);

  TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  // Advances every tween once. The engine calls this at the tween step; tests and tools may call
  // it directly. A nested call (from a callback) does nothing.
  void Update(float scaledDeltaTime, float unscaledDeltaTime);

  // Tweens that are alive (running, paused or delayed).
  size_t ActiveCount() const { return _liveCount; }
  // Kills every tween whose target is `owner` (the object given when it was started); returns
  // how many. With `complete` they jump to their end values and run their completions instead.
  int KillTweensOf(const Object* owner, bool complete = false);
  void KillAll(bool complete = false);
  // Slots in the pool (live or free): the most tweens that were alive at once.
  size_t PoolSize() const { return _records.size(); }

 private:
  friend class Tween;

  // One tween. What the step reads and writes each frame (down to the setter) fills the first
  // two cache lines of the record; what starting, finishing and the rarer steps need follows.
  struct alignas(64) Record {
    uint32_t generation = 1;
    bool live = false;
    bool started = false;   // start value taken
    bool paused = false;
    bool unscaled = false;
    bool hasOwner = false;
    // Live, started, playing, single-loop and not a rotation: the update's usual step applies.
    // Kept up to date by Settle whenever one of those changes.
    bool usual = false;
    ValueKind kind = ValueKind::Float;
    Ease ease = kDefaultEase;
    LoopType loopType = LoopType::Restart;
    int loops = 1;
    double duration = 0.0;  // seconds, as given (a float); kept wide for the step's arithmetic
    double delay = 0.0;
    double time = 0.0;      // seconds since the tween began, delay included
    // The owner's life flag (kept by `owner` below), or an always-set flag for a tween of no owner.
    const bool* ownerAlive = &kNoOwner;
    glm::vec4 from{0.0f};
    glm::vec4 to{0.0f};
    detail::FloatSetter floatSet;  // a float tween's setter, when it is kept this way; else `set`
    std::function<void(const glm::vec4&)> set;
    Ref<Object> owner;
    std::function<glm::vec4()> get;
    std::function<void()> onComplete;
  };
  static constexpr bool kNoOwner = true;
  static void Settle(Record& r) {
    r.usual = r.live && r.started && !r.paused && r.loops == 1 && r.kind != ValueKind::Quat;
  }
  struct Entry {
    uint32_t index;
    uint32_t generation;
    Record* record;  // records never move, so the update reaches each without the index table
  };

  Tween Start(Ref<Object> owner, ValueKind kind, std::function<glm::vec4()> get,
              std::function<void(const glm::vec4&)> set, const glm::vec4& end, float duration,
              const detail::FloatSetter* floatSet);
  // Writes a value to the tween's target through whichever setter it keeps.
  static void Set(Record& r, const glm::vec4& value) {
    if (r.floatSet.call)
      r.floatSet.call(r.floatSet.store, value.x);
    else
      r.set(value);
  }
  Record* Find(uint32_t index, uint32_t generation);
  const Record* Find(uint32_t index, uint32_t generation) const;
  // Moves one tween by dt, finishing it when its time is up.
  void Step(uint32_t index, uint32_t generation, double dt);
  // Jumps to the end value, ends the tween and runs its completion.
  void Finish(uint32_t index, uint32_t generation);
  void Release(uint32_t index);
  // Slots released while a getter, setter or callback runs are recycled only once it has
  // returned, so a running function object is never destroyed or overwritten under itself.
  void FlushReleased();
  // A setter of the update's own step threw: logged, and its tween ends.
  [[gnu::cold, gnu::noinline]] void SetterFailed(Entry e, const std::exception* error);
  // Runs user code (getter, setter, callback) for tween `index`; an exception ends that tween.
  template <class F>
  bool Guarded(uint32_t index, uint32_t generation, F&& f);
  bool OwnerGone(const Record& r) const { return !*r.ownerAlive; }

  static glm::vec4 Blend(ValueKind kind, const glm::vec4& from, const glm::vec4& to, float t);
  // The value at the end of the last loop.
  static glm::vec4 EndValue(const Record& r);

  // Records by value in chunks that never move (callbacks may add tweens mid-update), reached
  // by index through a dense table.
  class Records {
   public:
    size_t size() const { return _slots.size(); }
    Record& operator[](size_t i) { return *_slots[i]; }
    const Record& operator[](size_t i) const { return *_slots[i]; }
    void emplace_back() {
      if (_slots.size() == _chunks.size() * kChunk) _chunks.push_back(std::make_unique<Record[]>(kChunk));
      _slots.push_back(&_chunks.back()[_slots.size() % kChunk]);
    }
    void reserve(size_t n) { _slots.reserve(n); }

   private:
    static constexpr size_t kChunk = 64;
    std::vector<std::unique_ptr<Record[]>> _chunks;
    std::vector<Record*> _slots;
  };
  Records _records;
  std::vector<uint32_t> _free;
  std::vector<uint32_t> _released;  // waiting for user code to return
  std::vector<Entry> _active;   // start order; stale entries are dropped after each update
  size_t _liveCount = 0;
  bool _updating = false;
  bool _releasedSinceCompact = false;
  int _userDepth = 0;
};

}  // namespace engine::tween
