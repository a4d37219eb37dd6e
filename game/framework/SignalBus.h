#pragma once
// The scene's typed publish/subscribe bus. One ordered list of handlers per signal type;
// Fire calls every handler of its type at once, on the caller's stack, in subscription order.
// Lifetime: owned by the scene's MonoDI and ends with it; components hold it through Ref.
//
// Rules the game relies on:
//   - lists allow duplicates; UnSub removes the first entry equal to the handler given;
//   - empty entries and handlers without a receiver are skipped, a handler whose receiver has
//     been destroyed is skipped with an error (C++ cannot call a freed object);
//   - a handler that throws is logged with its stack trace (the trace alone) and skipped;
//   - an entry of another handler type in a list counts as a failing handler;
//   - a handler may fire other signals: they are delivered completely inside it;
//   - if the list being delivered changes during its own delivery (a handler subscribes or
//     removes a handler of the same signal type), the walk stops when it next advances and an
//     engine::Error is thrown to the code that fired; lists of other signal types may change.
// Main thread only.

#include <cstdint>
#include <exception>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/Ref.h"
#include "game/framework/Handler.h"

namespace game::framework {

class SignalBus : public engine::Object {
 public:
  // Room for every kind of signal the game fires, so a kind fired for the first time (the
  // finish, in the frame a level is won or lost) finds its slot without asking the heap.
  SignalBus() { _byIndex.reserve(kSignalKindRoom); }
  ~SignalBus() override = default;

  template <class S>
  SignalBus& Sub(const Handler<S>& callBack) {
    return Sub(typeid(Handler<S>), callBack.Erased());
  }
  // Subscribes member operation M of `receiver`; the signal type is M's parameter type.
  template <auto M, class C>
  SignalBus& Sub(C* receiver) {
    return Sub(MakeHandler<M>(receiver));
  }
  // Type-erased form: appends `obj` to the list of `type` (a Handler<S> type).
  SignalBus& Sub(std::type_index type, const AnyHandler& obj);

  template <class S>
  SignalBus& UnSub(const Handler<S>& callBack) {
    return UnSub(typeid(Handler<S>), callBack.Erased());
  }
  template <auto M, class C>
  SignalBus& UnSub(C* receiver) {
    return UnSub(MakeHandler<M>(receiver));
  }
  // Removes the first entry of `type`'s list equal to `obj`; nothing when there is none.
  SignalBus& UnSub(std::type_index type, const AnyHandler& obj);

  template <class S>
  SignalBus& Fire(S data) {
    static_assert(IsSignal<S>, "Signals are records derived from game::framework::ISignal");
    size_t index = SignalIndex<S>();
    List* list = index < _byIndex.size() ? _byIndex[index] : nullptr;
    if (!list) [[unlikely]]
      list = &IndexList(index, typeid(Handler<S>));
    Deliver(*list, typeid(Handler<S>), &data);
    return *this;
  }

  // Drops every list. Dispose does the same.
  SignalBus& Clear();
  void Dispose() { Clear(); }

  // Diagnostics: whether a list exists for S, and how many entries it holds.
  template <class S>
  bool HasList() const {
    return _dictionary.count(typeid(Handler<S>)) != 0;
  }
  template <class S>
  size_t Count() const {
    auto it = _dictionary.find(typeid(Handler<S>));
    return it == _dictionary.end() ? 0 : it->second->entries.size();
  }

 private:
  // What a delivery reads for each entry, packed: the call, its receiver and the flag that says
  // it may be called. The flag is the receiver's life token (kept alive by the handler beside
  // it), an always-set flag for receivers that are not engine objects, or a never-set one for
  // entries that are never called (empty, without a receiver, of another handler type): one
  // test per entry, and the rare cases are told apart off the loop.
  using Slot = detail::DeliverySlot;
  struct List {
    std::vector<AnyHandler> entries;  // the handlers as subscribed (equality, ownership)
    std::vector<Slot> slots;          // the same, in the same order, for delivery
    uint64_t version = 0;  // bumped by every change; compared at each step of a delivery
  };
  static constexpr bool kCallable = true, kNotCallable = false;

  // A dense index per signal type, so Fire finds its list without hashing a type name.
  static size_t NextSignalIndex();
  template <class S>
  static size_t SignalIndex() {
    static const size_t index = NextSignalIndex();
    return index;
  }
  List& IndexList(size_t index, std::type_index type);

  template <auto M, class C>
  static auto MakeHandler(C* receiver) {
    static_assert(detail::IsHandlerShape<decltype(M)>(), "A handler takes exactly one signal and returns nothing");
    return Handler<detail::SignalParameter<decltype(M)>>::template Bind<M>(receiver);
  }

  List& GetList(std::type_index type);
  // Calls every entry of `list` in order. Inline, so that a fire is one loop in the caller; a run
  // of entries bound to the same operation is delivered by that operation's own loop, one call
  // for the run (see detail::RunMember); everything that is not a call of a live receiver is
  // out of line.
  void Deliver(List& list, std::type_index type, const void* data) {
    struct Depth {
      SignalBus& bus;
      explicit Depth(SignalBus& b) : bus(b) { ++bus._delivering; }
      ~Depth() {
        if (--bus._delivering == 0 && !bus._retired.empty()) [[unlikely]]
          bus.DropRetired();
      }
    } depth(*this);
    const uint64_t version = list.version;
    // Any change to the list bumps its version, and the walk stops at the first change, so the
    // slots stay where they are for as long as the walk reads them.
    const Slot* const first = list.slots.data();
    const Slot* const end = first + list.slots.size();
    for (const Slot* slot = first; slot != end;) {
      if (*slot->callable) [[likely]] {
        slot = slot->run(slot, end, data, list.version, version);
      } else {
        SkipEntry(list, static_cast<size_t>(slot - first), type);
        ++slot;
      }
      if (list.version != version) [[unlikely]]
        ThrowListChanged(type);
    }
  }
  // The rare paths of a delivery.
  [[gnu::cold, gnu::noinline]] static void SkipEntry(const List& list, size_t i, std::type_index type);
  [[gnu::cold, gnu::noinline, noreturn]] static void ThrowListChanged(std::type_index type);
  [[gnu::cold, gnu::noinline]] void DropRetired();

  std::unordered_map<std::type_index, std::unique_ptr<List>> _dictionary;
  static constexpr size_t kSignalKindRoom = 64;
  std::vector<List*> _byIndex;  // by SignalIndex; nullptr until first fired
  // Lists dropped by Clear while a delivery walks them; freed when the outermost one ends.
  std::vector<std::unique_ptr<List>> _retired;
  int _delivering = 0;
};

}  // namespace game::framework
