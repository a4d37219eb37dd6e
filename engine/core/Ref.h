#pragma once
// Weak handles across systems. Every engine object (scene object, transform, component) owns a
// life token; a Ref holds the token and reads as none once its target has been destroyed, so a
// destroyed object compares equal to none, the way the game's code expects.

#include <cassert>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace engine {

struct LifeToken {
  bool alive = true;
};

class Object {
 public:
  Object() : _life(std::make_shared<LifeToken>()) {}
  explicit Object(std::shared_ptr<LifeToken> shared) : _life(std::move(shared)) {}
  virtual ~Object() { _life->alive = false; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Destroyed objects are marked at once and freed at the end of the frame.
  bool IsDestroyed() const { return !_life->alive; }
  const std::shared_ptr<LifeToken>& Life() const { return _life; }

 protected:
  void MarkDestroyed() { _life->alive = false; }

 private:
  std::shared_ptr<LifeToken> _life;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : _life(target ? target->Life() : nullptr), _ptr(target) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : _life(other.Token()), _ptr(other.Raw()) {}

  // The target, or nullptr when none was set or it has been destroyed.
  T* Get() const { return _life && _life->alive ? _ptr : nullptr; }
  T* operator->() const {
    T* p = Get();
    assert(p && "Ref is none: its target was never set or has been destroyed; test it before use");
    return p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const { return Get() != nullptr; }

  template <class U>
  Ref<U> As() const {
    return Ref<U>(dynamic_cast<U*>(Get()));
  }

  void Reset() {
    _life.reset();
    _ptr = nullptr;
  }

  // Used by converting constructors; not for game code.
  const std::shared_ptr<LifeToken>& Token() const { return _life; }
  T* Raw() const { return _ptr; }

 private:
  std::shared_ptr<LifeToken> _life;
  T* _ptr = nullptr;
};

template <class A, class B>
bool operator==(const Ref<A>& a, const Ref<B>& b) {
  return static_cast<const void*>(a.Get()) == static_cast<const void*>(b.Get());
}
template <class A>
bool operator==(const Ref<A>& a, std::nullptr_t) {
  return a.Get() == nullptr;
}
template <class A, class B>
bool operator==(const Ref<A>& a, const B* b) {
  return static_cast<const void*>(a.Get()) == static_cast<const void*>(b);
}

}  // namespace engine
