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
    engine::Ref<C> target(receiver);
    cb._operation = [target] {
      C* c = target.Get();
      if (!c) throw engine::Error("the callback's receiver has been destroyed");
      (c->*M)();
    };
    return cb;
  }

  bool Given() const { return static_cast<bool>(_operation); }
  bool HasReceiver() const { return _hasReceiver; }
  void Invoke() const { _operation(); }

 private:
  std::function<void()> _operation;
  bool _hasReceiver = false;
};

}  // namespace game::framework
