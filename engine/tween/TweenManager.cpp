/*
 * Runs the tweens of an engine. Start fills a pool slot and appends an entry to the active list,
 * Update walks that list each frame, and Finish or Release ends a tween. Handles and entries name
 * a record by index and generation, and Find turns away a pair whose generation has passed.
 * Release ends the tween at once, but its function objects are cleared and its slot reused only in
 * FlushReleased, outside update passes and user code. The Tween methods at the end reach the
 * manager through a weak pointer.
 */
#include "engine/tween/TweenManager.h"

#include <cassert>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine::tween {
namespace {

// Float frame times summed over a tween's duration land a hair short of it; a tween that is
// this close to its end ends in that frame instead of one frame late.
constexpr double kEndTolerance = 1e-6;

struct Installed {
  Engine* engine;
  std::weak_ptr<TweenManager> manager;
};
// One list per thread. The engine pointer is only compared, not followed, so an entry may outlast
// its engine until the next lookup drops it.
thread_local std::vector<Installed> gInstalled;

}  // namespace

// Reserving the records sizes only their pointer table; the chunks of 64 records are still
// allocated as slots are first needed.
TweenManager::TweenManager() {
  // Room for a busy scene's tweens, so the lists do not grow mid-level.
  _records.reserve(256);
  _free.reserve(256);
  _released.reserve(256);
  _active.reserve(256);
}

TweenManager& TweenManager::Get() { return Of(Engine::Get()); }

TweenManager& TweenManager::Of(Engine& engine) {
  for (size_t i = 0; i < gInstalled.size();) {
    // Expiry is tested before the address, because a new engine may sit where a destroyed one was.
    // The last entry moves into the gap, so `i` stays put to examine it.
    if (gInstalled[i].manager.expired()) {
      gInstalled[i] = gInstalled.back();
      gInstalled.pop_back();
      continue;
    }
    if (gInstalled[i].engine == &engine) return *gInstalled[i].manager.lock();
    ++i;
  }
  // The engine's frame system owns the manager, so it goes with the engine; handles only
  // hold it weakly.
  auto manager = std::make_shared<TweenManager>();
  engine.AddSystem(Phase::AfterTasks, kSystemOrder, kSystemName, [manager, &engine] {
    const Time& time = engine.GetTime();
    manager->Update(time.frameDeltaTime, time.unscaledDeltaTime);
  });
  gInstalled.push_back({&engine, manager});
  return *manager;
}

// A slot begins at generation 1 and Release raises it, so a handle of generation 1 finds nothing
// once the slot serves generation 2. A default handle carries generation 0.
TweenManager::Record* TweenManager::Find(uint32_t index, uint32_t generation) {
  if (index >= _records.size()) return nullptr;
  Record& r = _records[index];
  return r.live && r.generation == generation ? &r : nullptr;
}

const TweenManager::Record* TweenManager::Find(uint32_t index, uint32_t generation) const {
  return const_cast<TweenManager*>(this)->Find(index, generation);
}

Tween TweenManager::Start(Ref<Object> owner, ValueKind kind, std::function<glm::vec4()> get,
                          std::function<void(const glm::vec4&)> set, const glm::vec4& end, float duration,
                          const detail::FloatSetter* floatSet) {
  uint32_t index;
  if (!_free.empty()) {
    index = _free.back();
    _free.pop_back();
  } else {
    index = static_cast<uint32_t>(_records.size());
    _records.emplace_back();
  }
  // A reused slot still holds its last tween's settings, so each one is reset here. The generation
  // is left alone because Release has already advanced it.
  Record& r = _records[index];
  r.live = true;
  r.started = false;
  r.paused = false;
  r.unscaled = false;
  r.hasOwner = owner.Get() != nullptr;
  r.kind = kind;
  r.ease = kDefaultEase;
  r.loopType = LoopType::Restart;
  r.loops = 1;
  // A negative, infinite or NaN duration becomes zero, which makes the tween finish on its first
  // step after the delay.
  r.duration = std::isfinite(duration) && duration > 0.0f ? duration : 0.0f;
  r.delay = 0.0f;
  r.time = 0.0;
  r.owner = std::move(owner);
  // `owner` has been moved from by now, so the flag is reached through the record's own reference,
  // which also keeps the token behind it.
  r.ownerAlive = r.hasOwner ? &r.owner.Token()->alive : &kNoOwner;
  r.from = glm::vec4(0.0f);
  r.to = end;
  Settle(r);
  r.get = std::move(get);
  r.set = std::move(set);
  r.floatSet = floatSet ? *floatSet : detail::FloatSetter{};
  r.onComplete = nullptr;
  _active.push_back({index, r.generation, &r});
  ++_liveCount;
  // weak_from_this needs the manager to be held by a shared_ptr, as Of arranges; otherwise the
  // handle would name no manager.
  return Tween(weak_from_this(), index, r.generation);
}

// Raising the generation cuts off every handle and list entry together. The owner reference goes
// immediately, so the life flag is pointed back at the constant. The getter, setter and callback
// stay, since one of them may be running now.
void TweenManager::Release(uint32_t index) {
  Record& r = _records[index];
  if (!r.live) return;
  r.live = false;
  r.usual = false;
  ++r.generation;
  --_liveCount;
  _releasedSinceCompact = true;
  r.owner.Reset();
  r.ownerAlive = &kNoOwner;
  _released.push_back(index);
  if (_userDepth == 0 && !_updating) FlushReleased();
}

// Clearing the functions destroys what they captured. Only after that does the slot become
// available to Start.
void TweenManager::FlushReleased() {
  for (uint32_t index : _released) {
    Record& r = _records[index];
    if (r.live) continue;
    r.get = nullptr;
    r.set = nullptr;
    r.floatSet.call = nullptr;
    r.onComplete = nullptr;
    _free.push_back(index);
  }
  _released.clear();
}

// The depth makes releases during `f` wait; with nested calls only the outermost return, at depth
// zero, flushes. A true result says only that `f` did not throw: it may still have killed its
// tween, so callers look the record up again before using it.
template <class F>
bool TweenManager::Guarded(uint32_t index, uint32_t generation, F&& f) {
  ++_userDepth;
  bool ok = true;
  try {
    f();
  } catch (const std::exception& e) {
    ok = false;
    Log::Exception(e, "tween");
  } catch (...) {
    ok = false;
    Log::UnknownException("tween");
  }
  --_userDepth;
  if (!ok)
    if (Find(index, generation)) Release(index);
  if (_userDepth == 0 && !_updating) FlushReleased();
  return ok;
}

// Rotations travel packed as x, y, z, w, while the glm::quat constructor takes w first.
glm::vec4 TweenManager::Blend(ValueKind kind, const glm::vec4& from, const glm::vec4& to, float t) {
  if (kind == ValueKind::Quat) {
    glm::quat a(from.w, from.x, from.y, from.z), b(to.w, to.x, to.y, to.z);
    // Overshooting easings (Back, Elastic) carry the rotation past its ends along the same arc.
    glm::quat q;
    if (t >= 0.0f && t <= 1.0f) {
      q = glm::slerp(a, b, t);
    } else {
      // q and -q are the same rotation; flipping one picks the shorter arc, as slerp does, so the
      // value does not jump when t leaves 0..1.
      if (glm::dot(a, b) < 0.0f) b = -b;
      glm::quat delta = b * glm::inverse(a);
      float angle = glm::angle(delta);
      // The turn from a to b is scaled by t: a 90 degree turn at t = 1.1 gives 99 degrees. A turn
      // of almost nothing has no dependable axis, so `a` is kept.
      q = angle > 1e-6f ? glm::angleAxis(angle * t, glm::axis(delta)) * a : a;
    }
    q = glm::normalize(q);
    return glm::vec4(q.x, q.y, q.z, q.w);
  }
  return from + (to - from) * t;
}

// Yoyo loops alternate, so 2 loops end at `from` and 3 at `to`. An endless yoyo that is completed
// by hand ends at `to`.
glm::vec4 TweenManager::EndValue(const Record& r) {
  if (r.loopType == LoopType::Yoyo && r.loops > 0 && r.loops % 2 == 0) return r.from;
  return r.to;
}

// The general path, for tweens that Update cannot move in place: those not yet started, with
// several loops, rotating, or due to end.
void TweenManager::Step(uint32_t index, uint32_t generation, double dt) {
  Record* r = Find(index, generation);
  if (!r || r->paused) return;
  if (OwnerGone(*r)) {
    Release(index);
    return;
  }
  // Time includes the delay, so a frame that crosses its end loses nothing: with a delay of 0.5,
  // going from 0.48 to 0.53 starts the tween 0.03 seconds in.
  r->time += dt;
  if (r->time < r->delay) return;
  if (!r->started) {
    r->started = true;
    TweenManager::Settle(*r);
    glm::vec4 from(0.0f);
    // The getter may kill this very tween, hence the new lookup before `from` is stored.
    if (!Guarded(index, generation, [&] { from = r->get(); })) return;
    if (!(r = Find(index, generation))) return;
    r->from = from;
  }
  double local = r->time - r->delay;
  const double duration = r->duration;
  double total = r->loops < 0 ? std::numeric_limits<double>::infinity() : duration * static_cast<double>(r->loops);
  // A zero duration finishes here even with endless loops, which also keeps the divisions below
  // from dividing by zero.
  if (r->duration <= 0.0f || local >= total - kEndTolerance) {
    Finish(index, generation);
    return;
  }
  float f;
  if (local < duration) {
    f = static_cast<float>(local / duration);  // the first loop, the usual case
  } else {
    // With a duration of 2 and 2.5 seconds passed, cycle is 1 and f is 0.25; a yoyo is then on its
    // way back and uses 0.75. Easing is applied after this flip, so the way back retraces the same
    // curve.
    double cycle = std::floor(local / duration);
    f = static_cast<float>((local - cycle * duration) / duration);
    if (r->loopType == LoopType::Yoyo && std::fmod(cycle, 2.0) >= 1.0) f = 1.0f - f;
  }
  glm::vec4 value = Blend(r->kind, r->from, r->to, EvaluateFast(r->ease, f));
  Guarded(index, generation, [&] { Set(*r, value); });
}

// The end value is written first, then the tween is released, and only then does its callback run.
// A callback that calls Complete on its own handle therefore finds nothing, and the completion
// cannot run twice.
void TweenManager::Finish(uint32_t index, uint32_t generation) {
  Record* r = Find(index, generation);
  if (!r) return;
  if (OwnerGone(*r)) {
    Release(index);
    return;
  }
  if (!r->started && r->loopType == LoopType::Yoyo) {
    // A yoyo with an even number of loops ends where it began: it needs its start value.
    r->started = true;
    TweenManager::Settle(*r);
    glm::vec4 from(0.0f);
    if (!Guarded(index, generation, [&] { from = r->get(); })) return;
    if (!(r = Find(index, generation))) return;
    r->from = from;
  }
  glm::vec4 end = EndValue(*r);
  if (!Guarded(index, generation, [&] { Set(*r, end); })) return;
  // A setter that killed its own tween has ended it without completion.
  if (!(r = Find(index, generation))) return;
  // Moved to a local because Release may clear the record's functions straight away.
  std::function<void()> callback = std::move(r->onComplete);
  r->onComplete = nullptr;
  Release(index);
  if (callback) {
    // Guarded is not used here: the tween is already over, so an exception is only logged and
    // there is nothing left to release.
    ++_userDepth;
    try {
      callback();
    } catch (const std::exception& e) {
      Log::Exception(e, "tween completion");
    } catch (...) {
      Log::UnknownException("tween completion");
    }
    --_userDepth;
    if (_userDepth == 0 && !_updating) FlushReleased();
  }
}

// The entry is taken by value, since the setter may have grown the active list. A null `error`
// means something not derived from std::exception was thrown.
void TweenManager::SetterFailed(Entry e, const std::exception* error) {
  if (error)
    Log::Exception(*error, "tween");
  else
    Log::UnknownException("tween");
  if (Find(e.index, e.generation)) Release(e.index);
}

void TweenManager::Update(float scaledDeltaTime, float unscaledDeltaTime) {
  if (_updating) return;
  _updating = true;
  // Negative, infinite or NaN frame times count as zero, so no tween runs backwards or gets a
  // broken clock. A waiting tween without delay can still take its start value in such a frame.
  double scaled = std::isfinite(scaledDeltaTime) && scaledDeltaTime > 0.0f ? scaledDeltaTime : 0.0;
  double unscaled = std::isfinite(unscaledDeltaTime) && unscaledDeltaTime > 0.0f ? unscaledDeltaTime : 0.0;
  // Tweens started during this pass (by callbacks) are appended and wait for the next frame.
  const size_t count = _active.size();
  bool anyEnded = false;
  const detail::EaseTables& tables = detail::Tables();
  // Setters and callbacks may append to the list and reallocate it, so entries are reached by
  // index each time and no reference to one is held across user code.
  for (size_t i = 0; i < count; ++i) {
    // Read field by field: the record pointer starts every load of the step, and a copy of the
    // whole entry would make it wait on a round trip through the stack.
    Record* r = _active[i].record;
    const uint32_t generation = _active[i].generation;
    const double dt = r->unscaled ? unscaled : scaled;
    // The usual step, in place: a started, playing, single-loop vector tween of a live owner in
    // mid-flight.
    if (r->usual && r->generation == generation && *r->ownerAlive) [[likely]] {
      // The new time is stored only if this path takes the step. Otherwise Step adds dt itself,
      // and storing it here too would count the frame twice.
      const double time = r->time + dt;
      const double local = time - r->delay;
      const double duration = r->duration;
      if (local >= 0.0 && local < duration - kEndTolerance) [[likely]] {
        r->time = time;
        const float eased = EvaluateFast(tables, r->ease, static_cast<float>(local / duration));
        // Inside the update pass nothing is recycled before the pass ends, so the setter may
        // kill or start tweens freely without the user-code depth count.
        try {
          if (r->floatSet.call)
            r->floatSet.call(r->floatSet.store, r->from.x + (r->to.x - r->from.x) * eased);
          else
            r->set(r->from + (r->to - r->from) * eased);
        } catch (const std::exception& ex) {
          SetterFailed(_active[i], &ex);
        } catch (...) {
          SetterFailed(_active[i], nullptr);
        }
        continue;
      }
    }
    if (!r->live || r->generation != generation) {
      anyEnded = true;
      continue;
    }
    Step(_active[i].index, generation, dt);
  }
  // Tweens ended this pass (or killed before it) leave the list; a pass in which none did
  // leaves it as it is.
  if (anyEnded || _releasedSinceCompact) {
    // Live entries slide down in order, so A, ended, C becomes A, C. The loop covers the whole
    // list rather than `count`, which keeps tweens added during the pass.
    size_t out = 0;
    for (size_t i = 0; i < _active.size(); ++i)
      if (Find(_active[i].index, _active[i].generation)) _active[out++] = _active[i];
    _active.resize(out);
    _releasedSinceCompact = false;
  }
  _updating = false;
  // The depth is above zero when a callback outside a pass called Update; the slots then wait for
  // that callback to return.
  if (_userDepth == 0) FlushReleased();
}

int TweenManager::KillTweensOf(const Object* owner, bool complete) {
  if (!owner) return 0;
  int killed = 0;
  const size_t count = _active.size();
  // Tweens started by completions lie beyond `count` and are left running. The entry is copied
  // because Finish may grow the list.
  for (size_t i = 0; i < count; ++i) {
    Entry e = _active[i];
    Record* r = Find(e.index, e.generation);
    if (!r || !r->hasOwner || r->owner.Raw() != owner) continue;
    ++killed;
    if (complete)
      Finish(e.index, e.generation);
    else
      Release(e.index);
  }
  return killed;
}

// With `complete`, tweens that the completions start survive this call.
void TweenManager::KillAll(bool complete) {
  const size_t count = _active.size();
  for (size_t i = 0; i < count; ++i) {
    Entry e = _active[i];
    Record* r = Find(e.index, e.generation);
    if (!r) continue;
    if (complete)
      Finish(e.index, e.generation);
    else
      Release(e.index);
  }
}

// ---- Tween handle ----

Tween Tween::Start(Ref<Object> owner, ValueKind kind, std::function<glm::vec4()> get,
                   std::function<void(const glm::vec4&)> set, const glm::vec4& end, float duration,
                   const detail::FloatSetter* floatSet) {
  return TweenManager::Get().Start(std::move(owner), kind, std::move(get), std::move(set), end, duration, floatSet);
}

bool Tween::IsActive() const {
  auto m = _manager.lock();
  auto* r = m ? m->Find(_index, _generation) : nullptr;
  // A tween whose target is gone is over, even before its next step lets go of it.
  return r && !m->OwnerGone(*r);
}

// IsActive has just found the record, so the second lookup needs no null test.
bool Tween::IsPlaying() const { return IsActive() && !_manager.lock()->Find(_index, _generation)->paused; }

void Tween::Kill(bool complete) {
  if (complete) {
    Complete();
    return;
  }
  auto m = _manager.lock();
  if (!m) return;
  // Release takes only an index, so the generation is checked first; a stale handle would
  // otherwise end the slot's newer tween.
  if (m->Find(_index, _generation)) m->Release(_index);
}

// Finish looks at neither pause nor delay, so a paused or waiting tween completes too.
void Tween::Complete() {
  auto m = _manager.lock();
  if (m) m->Finish(_index, _generation);
}

void Tween::Pause() {
  auto m = _manager.lock();
  if (auto* r = m ? m->Find(_index, _generation) : nullptr) {
    r->paused = true;
    // Update's in-place step tests `usual` and not `paused`, so without this the tween would keep
    // moving.
    TweenManager::Settle(*r);
  }
}

void Tween::Play() {
  auto m = _manager.lock();
  if (auto* r = m ? m->Find(_index, _generation) : nullptr) {
    r->paused = false;
    TweenManager::Settle(*r);
  }
}

Tween& Tween::OnComplete(std::function<void()> callback) {
  auto m = _manager.lock();
  if (auto* r = m ? m->Find(_index, _generation) : nullptr) r->onComplete = std::move(callback);
  return *this;
}

// The easing is read at every step, so changing it in mid-flight can make the value jump.
Tween& Tween::SetEase(Ease ease) {
  auto m = _manager.lock();
  if (auto* r = m ? m->Find(_index, _generation) : nullptr) r->ease = ease;
  return *this;
}

// Ignored once the tween has started, because its position is time minus delay and a new delay
// would shift it.
Tween& Tween::SetDelay(float seconds) {
  auto m = _manager.lock();
  if (auto* r = m ? m->Find(_index, _generation) : nullptr)
    if (!r->started) r->delay = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0f;
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  auto m = _manager.lock();
  if (auto* r = m ? m->Find(_index, _generation) : nullptr) {
    // Zero counts as one loop and any negative number as endless. Settle must follow, as the
    // in-place step handles single loops only.
    r->loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    TweenManager::Settle(*r);
    r->loopType = type;
  }
  return *this;
}

// Takes effect from the next step; the time already passed is kept.
Tween& Tween::SetUnscaled(bool unscaled) {
  auto m = _manager.lock();
  if (auto* r = m ? m->Find(_index, _generation) : nullptr) r->unscaled = unscaled;
  return *this;
}

// The length of one loop, without the delay; zero once the tween has ended.
float Tween::Duration() const {
  auto m = _manager.lock();
  auto* r = m ? m->Find(_index, _generation) : nullptr;
  return r ? static_cast<float>(r->duration) : 0.0f;
}

float Tween::Elapsed() const {
  auto m = _manager.lock();
  auto* r = m ? m->Find(_index, _generation) : nullptr;
  if (!r) return 0.0f;
  // Reads zero during the delay; with a delay of 0.5 and a time of 0.7 it gives 0.2.
  return static_cast<float>(r->time > r->delay ? r->time - r->delay : 0.0);
}

}  // namespace engine::tween
