#include "game/framework/SignalBus.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "game/framework/TypeHelperExtensions.h"

namespace game::framework {
namespace {

// The stack trace of a failure, without its message: the thrown error's own trace when it
// carries one, else the trace where it was caught.
void LogFailureTrace(const std::exception* e) {
  std::string trace;
  if (auto* err = dynamic_cast<const engine::Error*>(e)) trace = err->Trace();
  if (trace.empty()) trace = engine::StackTrace(2);
  engine::Log::Error(trace);
}

}  // namespace

size_t SignalBus::NextSignalIndex() {
  static size_t next = 0;
  return next++;
}

SignalBus::List& SignalBus::GetList(std::type_index type) {
  auto& slot = _dictionary[type];
  if (!slot) slot = std::make_unique<List>();
  return *slot;
}

SignalBus::List& SignalBus::IndexList(size_t index, std::type_index type) {
  List& list = GetList(type);
  if (index >= _byIndex.size()) _byIndex.resize(index + 1, nullptr);
  _byIndex[index] = &list;
  return list;
}

SignalBus& SignalBus::Sub(std::type_index type, const AnyHandler& obj) {
  List& list = GetList(type);
  list.entries.push_back(obj);
  // What delivery will do with the entry is settled here, once.
  Slot::Kind kind = Slot::Kind::Call;
  if (obj.Empty()) kind = Slot::Kind::Skip;
  else if (obj.handlerType != type) kind = Slot::Kind::WrongType;
  else if (!obj.HasReceiver()) kind = Slot::Kind::Skip;
  list.slots.push_back({obj.call, obj.receiver, obj.life.get(), kind});
  ++list.version;
  return *this;
}

SignalBus& SignalBus::UnSub(std::type_index type, const AnyHandler& obj) {
  List& list = GetList(type);
  auto it = std::find(list.entries.begin(), list.entries.end(), obj);
  if (it != list.entries.end()) {
    list.slots.erase(list.slots.begin() + (it - list.entries.begin()));
    list.entries.erase(it);
    ++list.version;
  }
  return *this;
}

SignalBus& SignalBus::Clear() {
  // A delivery under way keeps walking the list it holds; the map starts afresh.
  if (_delivering > 0)
    for (auto& [type, list] : _dictionary) _retired.push_back(std::move(list));
  _dictionary.clear();
  _byIndex.clear();
  return *this;
}

namespace {

// The rare paths of a delivery, kept out of its loop.
[[gnu::noinline, gnu::cold]] void ReportDestroyedReceiver(std::type_index type) {
  engine::Log::Error("A " + ReadableTypeName(type) +
                     " was not delivered to a destroyed receiver; unsubscribe it when the receiver goes\n" +
                     engine::StackTrace(3));
}

[[gnu::noinline, gnu::cold]] void ReportWrongEntry(std::type_index entry, std::type_index type) {
  // A wrong entry is a failing handler: reported, and the walk goes on.
  try {
    throw engine::Error("a handler of " + ReadableTypeName(entry) + " is in the list of " + ReadableTypeName(type));
  } catch (const engine::Error& e) {
    LogFailureTrace(&e);
  }
}

[[gnu::noinline, gnu::cold]] void ThrowListChanged(std::type_index type) {
  throw engine::Error("The handler list of " + ReadableTypeName(type) +
                      " changed while it was being delivered; subscribe or remove handlers of a signal outside "
                      "its own delivery");
}

[[gnu::noinline, gnu::cold]] void ReportFailure(const std::exception* e) { LogFailureTrace(e); }

}  // namespace

void SignalBus::Deliver(List& list, std::type_index type, const void* data) {
  struct Depth {
    SignalBus& bus;
    explicit Depth(SignalBus& b) : bus(b) { ++bus._delivering; }
    ~Depth() {
      if (--bus._delivering == 0 && !bus._retired.empty()) bus._retired.clear();
    }
  } depth(*this);
  const uint64_t version = list.version;
  // Any change to the list bumps its version, and the walk stops at the first change, so the
  // slots stay where they are for as long as the walk reads them.
  const Slot* slots = list.slots.data();
  const size_t count = list.slots.size();
  for (size_t i = 0; i < count; ++i) {
    const Slot& slot = slots[i];
    if (slot.kind == Slot::Kind::Call) [[likely]] {
      const engine::LifeToken* life = slot.life;
      if (life && !life->alive) [[unlikely]] {
        ReportDestroyedReceiver(type);
      } else {
        try {
          slot.call(slot.receiver, data);
        } catch (const std::exception& e) {
          ReportFailure(&e);
        } catch (...) {
          ReportFailure(nullptr);
        }
      }
    } else if (slot.kind == Slot::Kind::WrongType) {
      ReportWrongEntry(list.entries[i].handlerType, type);
    }
    if (list.version != version) [[unlikely]]
      ThrowListChanged(type);
  }
}

}  // namespace game::framework
