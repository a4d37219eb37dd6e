#pragma once
// A delayed callback of the wait service: an operation without arguments or result, bound to a
// receiver. Three forms:
//   Callback([=] { ... })              a closure (any lambda); the object carrying its
//                                      captured values is its receiver
//   Callback::Bind<&C::M>(component)   a member operation; if the component has been destroyed
//                                      by the time it runs, the call fails (and is logged)
//   Callback(&FreeFunction)            a free operation: no receiver, never called
// An empty Callback() is no callback at all.

#include <functional>
#include <memory>
#include <type_traits>

#include "engine/core/Log.h"
#include "engine/core/Ref.h"

namespace game::framework {

class Callback {
 public:
  Callback() = default;
  // A free operation (no receiver).
  Callback(void (*freeOperation)()) : _operation(freeOperation ? std::function<void()>(freeOperation) : nullptr) {}
  // A closure: the object that carries its captured values is the receiver.
  template <class F, class = std::enable_if_t<std::is_class_v<std::remove_cvref_t<F>> &&
                                              !std::is_same_v<std::remove_cvref_t<F>, Callback> &&
                                              std::is_invocable_r_v<void, F&>>>
  Callback(F&& closure) : _operation(std::forward<F>(closure)), _hasReceiver(true) {}

  template <auto M, class C>
  static Callback Bind(C* receiver) {
    Callback cb;
    if (!receiver) return cb;
    cb._hasReceiver = true;
    // Kept beside the operation rather than captured in it: small enough that binding a
    // member never asks the heap.
    cb._target = engine::Ref<engine::Object>(static_cast<engine::Object*>(receiver));
    cb._member = [](engine::Object* o) { (static_cast<C*>(o)->*M)(); };
    return cb;
  }

  bool Given() const { return _member || static_cast<bool>(_operation); }
  bool HasReceiver() const { return _hasReceiver; }
  void Invoke() const {
    if (_member) {
      engine::Object* o = _target.Get();
      if (!o) throw engine::Error("the callback's receiver has been destroyed");
      _member(o);
      return;
    }
    _operation();
  }

 private:
  std::function<void()> _operation;
  engine::Ref<engine::Object> _target;
  void (*_member)(engine::Object*) = nullptr;
  bool _hasReceiver = false;
};

}  // namespace game::framework
