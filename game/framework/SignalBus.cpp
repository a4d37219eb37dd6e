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
  // Whether delivery calls the entry is settled here, once; a receiver's death clears its flag.
  const bool called = !obj.Empty() && obj.handlerType == type && obj.HasReceiver();
  const bool* callable = !called ? &kNotCallable : obj.life ? &obj.life->alive : &kCallable;
  list.slots.push_back({obj.run ? obj.run : &detail::RunCall, obj.call, obj.receiver, callable});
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

[[gnu::noinline, gnu::cold]] void ReportDestroyedReceiver(std::type_index type) {
  engine::Log::Error("A " + ReadableTypeName(type) +
                     " was not delivered to a destroyed receiver; unsubscribe it when the receiver goes\n" +
                     engine::StackTrace(3));
}

}  // namespace

void SignalBus::SkipEntry(const List& list, size_t i, std::type_index type) {
  // The same order of reasons as Sub settled them in.
  const AnyHandler& entry = list.entries[i];
  if (entry.Empty()) return;
  if (entry.handlerType != type) {
    // A wrong entry is a failing handler: reported, and the walk goes on.
    try {
      throw engine::Error("a handler of " + ReadableTypeName(entry.handlerType) + " is in the list of " +
                          ReadableTypeName(type));
    } catch (const engine::Error& e) {
      LogFailureTrace(&e);
    }
    return;
  }
  if (!entry.HasReceiver()) return;
  ReportDestroyedReceiver(type);
}

void SignalBus::ThrowListChanged(std::type_index type) {
  throw engine::Error("The handler list of " + ReadableTypeName(type) +
                      " changed while it was being delivered; subscribe or remove handlers of a signal outside "
                      "its own delivery");
}

void detail::ReportHandlerFailure(const std::exception* e) { LogFailureTrace(e); }

void SignalBus::DropRetired() { _retired.clear(); }

}  // namespace game::framework
