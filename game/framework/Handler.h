#pragma once
// Signal handlers: a receiver plus an operation, compared the way delegates are. Two handlers
// are equal when they have the same receiver and the same operation, however often they were
// built; the container relies on it to remove tag-discovered handlers at destruction.
//
//   bus.Sub(Handler<FinishSignal>::Bind<&RopeHead::OnFinish>(this));
//   bus.Sub<&RopeHead::OnFinish>(this);            // the same, signal type deduced
//
// The operation is a member function known at compile time; its trampoline's address is the
// operation's identity. A receiver that is an engine object is watched through its life token:
// a destroyed receiver is never called (its handler stays on the bus). A handler may have no
// receiver at all (Handler<S>::Free<&fn>()); it is stored like any other and never called.

#include <cstdint>
#include <exception>
#include <memory>
#include <tuple>
#include <type_traits>
#include <typeindex>

#include "engine/core/Ref.h"
#include "game/framework/ISignal.h"

namespace game::framework {

template <class S>
class Handler;

namespace detail {
struct DeliverySlot;
// Delivers a signal to `slot` and to the slots after it bound to the same operation, while
// their receivers live and the list stays as it was (`version` still `expected`); returns the
// first slot it did not deliver to. A handler that throws is reported and the run goes on.
using DeliveryRun = const DeliverySlot* (*)(const DeliverySlot* slot, const DeliverySlot* end, const void* signal,
                                            const uint64_t& version, uint64_t expected);
}  // namespace detail

// A handler with its signal type erased: what the bus's lists hold.
struct AnyHandler {
  using Call = void (*)(void* receiver, const void* signal);

  std::type_index handlerType = typeid(void);  // typeid(Handler<S>); void for an empty entry
  void* receiver = nullptr;                    // none: a free operation, never called
  std::shared_ptr<engine::LifeToken> life;     // set when the receiver is an engine object
  Call call = nullptr;
  detail::DeliveryRun run = nullptr;  // the bus's loop over entries of this operation; none: by `call`

  bool Empty() const { return call == nullptr; }
  bool HasReceiver() const { return receiver != nullptr; }
  bool ReceiverDestroyed() const { return life && !life->alive; }
  // The type of the handler this entry was built as: the key of its list on the bus.
  std::type_index HandlerType() const { return handlerType; }

  friend bool operator==(const AnyHandler& a, const AnyHandler& b) {
    return a.handlerType == b.handlerType && a.receiver == b.receiver && a.call == b.call;
  }
};

namespace detail {

template <class M>
struct MemberTraits {
  static constexpr bool isMember = false;
};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...)> {
  static constexpr bool isMember = true;
  using Class = C;
  using Result = R;
  static constexpr int arity = sizeof...(A);
  using First = std::tuple_element_t<0, std::tuple<A..., void>>;
};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) noexcept> : MemberTraits<R (C::*)(A...)> {};

// The signal type a one-parameter member takes (T or const T&), or void.
template <class M>
using SignalParameter = std::remove_cvref_t<typename MemberTraits<M>::First>;

template <class M>
constexpr bool IsHandlerShape() {
  using Tr = MemberTraits<M>;
  if constexpr (!Tr::isMember) {
    return false;
  } else if constexpr (Tr::arity != 1 || !std::is_void_v<typename Tr::Result>) {
    return false;
  } else {
    using P = typename Tr::First;
    using S = std::remove_cvref_t<P>;
    // Each handler gets the value itself: by value or by const reference, never a shared mutable one.
    return IsSignal<S> && (std::is_same_v<P, S> || std::is_same_v<P, const S&>);
  }
}

template <class C, auto M, class S>
void CallMember(void* receiver, const void* signal) {
  (static_cast<C*>(receiver)->*M)(*static_cast<const S*>(signal));
}
template <auto F, class S>
void CallFree(void*, const void* signal) {
  F(*static_cast<const S*>(signal));
}

// What a bus's list holds for each entry, packed for delivery: the run, the call, the receiver
// and the flag that says it may be called (see SignalBus).
struct DeliverySlot {
  DeliveryRun run;
  AnyHandler::Call call;
  void* receiver;
  const bool* callable;
};

// Logs a handler's failure with its stack trace (the bus's rule for a throwing handler).
[[gnu::cold, gnu::noinline]] void ReportHandlerFailure(const std::exception* e);

// The run of member operation M: its calls inlined into the loop, so a list of many receivers
// of one kind (the usual list) costs one indirect call in all.
template <class C, auto M, class S>
const DeliverySlot* RunMember(const DeliverySlot* slot, const DeliverySlot* end, const void* signal,
                              const uint64_t& version, uint64_t expected) {
  const S& s = *static_cast<const S*>(signal);
  do {
    try {
      (static_cast<C*>(slot->receiver)->*M)(s);
    } catch (const std::exception& e) {
      ReportHandlerFailure(&e);
    } catch (...) {
      ReportHandlerFailure(nullptr);
    }
    ++slot;
  } while (slot != end && version == expected && slot->run == &RunMember<C, M, S> && *slot->callable);
  return slot;
}

// The run of an entry known only by its call.
inline const DeliverySlot* RunCall(const DeliverySlot* slot, const DeliverySlot* end, const void* signal,
                                   const uint64_t& version, uint64_t expected) {
  do {
    try {
      slot->call(slot->receiver, signal);
    } catch (const std::exception& e) {
      ReportHandlerFailure(&e);
    } catch (...) {
      ReportHandlerFailure(nullptr);
    }
    ++slot;
  } while (slot != end && version == expected && slot->run == &RunCall && *slot->callable);
  return slot;
}

}  // namespace detail

template <class S>
class Handler {
  static_assert(IsSignal<S>, "Signals are records derived from game::framework::ISignal");

 public:
  Handler() = default;

  // Binds member operation M of `receiver` (M takes one S, by value or const reference).
  template <auto M, class C>
  static Handler Bind(C* receiver) {
    static_assert(detail::IsHandlerShape<decltype(M)>(), "A handler takes exactly one signal and returns nothing");
    using Owner = typename detail::MemberTraits<decltype(M)>::Class;
    static_assert(std::is_same_v<detail::SignalParameter<decltype(M)>, S>, "The operation takes another signal type");
    Handler h;
    Owner* owner = receiver;
    h._erased.handlerType = typeid(Handler<S>);
    h._erased.receiver = static_cast<void*>(owner);
    h._erased.call = &detail::CallMember<Owner, M, S>;
    h._erased.run = &detail::RunMember<Owner, M, S>;
    if constexpr (std::is_base_of_v<engine::Object, Owner>) {
      if (owner) h._erased.life = owner->Life();
    }
    return h;
  }

  // A free operation: stored like any handler, never called.
  template <void (*F)(const S&)>
  static Handler Free() {
    Handler h;
    h._erased.handlerType = typeid(Handler<S>);
    h._erased.call = &detail::CallFree<F, S>;
    return h;
  }

  const AnyHandler& Erased() const { return _erased; }
  friend bool operator==(const Handler& a, const Handler& b) { return a._erased == b._erased; }

 private:
  AnyHandler _erased;
};

}  // namespace game::framework
