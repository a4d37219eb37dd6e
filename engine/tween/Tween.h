#pragma once
// A handle to one tween: a value of some target (a transform's position, a material's colour,
// a camera's field of view, a plain float) moving from where it is to an end value over a
// duration of scaled game time, with an easing (out-quad unless told), an optional delay, loops
// and a completion callback.
//
//   _moveTween = Tweens::Move(cursor.GetTransform(), endPos, 0.6f);
//   _moveTween.OnComplete([this] { ShowClick(); });
//   ...
//   _moveTween.Kill();  // stops it where it is; no completion
//
// The tween takes its start value when it first advances (at the tween step of the frame it was
// started in, or when its delay is over). Kill() leaves the target where it is and runs no
// completion; Complete() (or Kill(true)) jumps to the end value and runs the completion once. A
// tween whose target is destroyed is killed silently. Handles are cheap to copy, all copies name
// the same tween, and a handle outlives its tween safely: it then reads as not active and every
// call on it does nothing. A default handle names no tween.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>

#include "engine/core/Ref.h"
#include "engine/tween/Ease.h"

namespace engine::tween {

class TweenManager;

namespace detail {
// A float tween's setter kept by value beside its tween and called with the float itself, for
// setters small enough (a captured pointer or two) and plain to copy: the usual float target.
struct FloatSetter {
  void (*call)(void* setter, float value) = nullptr;
  alignas(8) unsigned char store[16];
};
}  // namespace detail

enum class LoopType {
  Restart,  // each loop runs again from the start value
  Yoyo,     // every second loop runs back from the end value to the start value
};

// How a tween's value is carried and blended: vectors linearly, rotations by slerp.
enum class ValueKind : uint8_t { Float, Vec2, Vec3, Vec4, Quat };

class Tween {
 public:
  Tween() = default;

  // Tweens `owner`'s value read by `getter` and written by `setter` to `endValue` over
  // `duration` seconds. The value type (float, glm::vec2/3/4, glm::quat) follows `endValue`. The
  // tween lives as long as `owner` does (pass nullptr for a tween tied to no object); the
  // getter and setter are called only while it lives.
  template <class T, class Getter, class Setter>
  static Tween To(Ref<Object> owner, Getter getter, Setter setter, const T& endValue, float duration);

  // Running, paused or waiting out its delay; false once it has ended, been killed or lost its target.
  bool IsActive() const;
  explicit operator bool() const { return IsActive(); }
  // Active and not paused.
  bool IsPlaying() const;

  // Stops the tween. Without `complete` the target stays where it is and no completion runs;
  // with it, this is Complete().
  void Kill(bool complete = false);
  // Jumps to the end value, runs the completion once and ends the tween.
  void Complete();
  void Pause();
  void Play();

  // Runs once when the tween completes (not when it is killed); replaces an earlier callback.
  // The callback may start, kill or complete tweens and destroy objects.
  Tween& OnComplete(std::function<void()> callback);
  Tween& SetEase(Ease ease);
  // Seconds to wait before the tween starts moving (and takes its start value).
  Tween& SetDelay(float seconds);
  // Plays the tween `loops` times in all (-1: forever; the completion then never runs by itself).
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  // Advances with unscaled frame time (it keeps moving while the game is paused by time scale 0).
  Tween& SetUnscaled(bool unscaled = true);

  float Duration() const;
  // Seconds the tween has moved so far (its delay not counted), over all loops.
  float Elapsed() const;

  friend bool operator==(const Tween& a, const Tween& b) {
    return a._manager.lock() == b._manager.lock() && a._index == b._index && a._generation == b._generation;
  }

 private:
  friend class TweenManager;
  Tween(std::weak_ptr<TweenManager> manager, uint32_t index, uint32_t generation)
      : _manager(std::move(manager)), _index(index), _generation(generation) {}

  static Tween Start(Ref<Object> owner, ValueKind kind, std::function<glm::vec4()> get,
                     std::function<void(const glm::vec4&)> set, const glm::vec4& end, float duration,
                     const detail::FloatSetter* floatSet = nullptr);

  std::weak_ptr<TweenManager> _manager;
  uint32_t _index = 0;
  uint32_t _generation = 0;
};

namespace detail {

template <class T>
struct ValueTraits {
  static_assert(sizeof(T) == 0, "tweens move float, glm::vec2, glm::vec3, glm::vec4 or glm::quat values");
};
template <>
struct ValueTraits<float> {
  static constexpr ValueKind kKind = ValueKind::Float;
  static glm::vec4 Pack(float v) { return glm::vec4(v, 0, 0, 0); }
  static float Unpack(const glm::vec4& v) { return v.x; }
};
template <>
struct ValueTraits<glm::vec2> {
  static constexpr ValueKind kKind = ValueKind::Vec2;
  static glm::vec4 Pack(const glm::vec2& v) { return glm::vec4(v, 0, 0); }
  static glm::vec2 Unpack(const glm::vec4& v) { return glm::vec2(v); }
};
template <>
struct ValueTraits<glm::vec3> {
  static constexpr ValueKind kKind = ValueKind::Vec3;
  static glm::vec4 Pack(const glm::vec3& v) { return glm::vec4(v, 0); }
  static glm::vec3 Unpack(const glm::vec4& v) { return glm::vec3(v); }
};
template <>
struct ValueTraits<glm::vec4> {
  static constexpr ValueKind kKind = ValueKind::Vec4;
  static glm::vec4 Pack(const glm::vec4& v) { return v; }
  static glm::vec4 Unpack(const glm::vec4& v) { return v; }
};
template <>
struct ValueTraits<glm::quat> {
  static constexpr ValueKind kKind = ValueKind::Quat;
  static glm::vec4 Pack(const glm::quat& q) { return glm::vec4(q.x, q.y, q.z, q.w); }
  static glm::quat Unpack(const glm::vec4& v) { return glm::quat(v.w, v.x, v.y, v.z); }
};

}  // namespace detail

template <class T, class Getter, class Setter>
Tween Tween::To(Ref<Object> owner, Getter getter, Setter setter, const T& endValue, float duration) {
  using Traits = detail::ValueTraits<std::remove_cvref_t<T>>;
  static_assert(std::is_invocable_v<Getter&>, "the getter takes no arguments and returns the current value");
  static_assert(std::is_invocable_v<Setter&, const T&>, "the setter takes the new value");
  using Value = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<Value, float> && std::is_trivially_copyable_v<Setter> &&
                sizeof(Setter) <= sizeof(detail::FloatSetter::store) && alignof(Setter) <= 8) {
    detail::FloatSetter fast;
    ::new (static_cast<void*>(fast.store)) Setter(setter);
    fast.call = [](void* stored, float value) { (*std::launder(reinterpret_cast<Setter*>(stored)))(value); };
    return Start(
        std::move(owner), Traits::kKind, [getter]() mutable { return Traits::Pack(static_cast<Value>(getter())); },
        nullptr, Traits::Pack(endValue), duration, &fast);
  }
  // Small getters and setters (a captured pointer) stay inside std::function without allocating.
  return Start(
      std::move(owner), Traits::kKind,
      [getter]() mutable { return Traits::Pack(static_cast<std::remove_cvref_t<T>>(getter())); },
      [setter](const glm::vec4& v) mutable { setter(Traits::Unpack(v)); }, Traits::Pack(endValue), duration);
}

}  // namespace engine::tween
