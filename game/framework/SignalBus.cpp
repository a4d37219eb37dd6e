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

SignalBus::List& SignalBus::GetList(std::type_index type) {
  auto& slot = _dictionary[type];
  if (!slot) slot = std::make_shared<List>();
  return *slot;
}

SignalBus& SignalBus::Sub(std::type_index type, const AnyHandler& obj) {
  List& list = GetList(type);
  list.entries.push_back(obj);
  ++list.version;
  return *this;
}

SignalBus& SignalBus::UnSub(std::type_index type, const AnyHandler& obj) {
  List& list = GetList(type);
  auto it = std::find(list.entries.begin(), list.entries.end(), obj);
  if (it != list.entries.end()) {
    list.entries.erase(it);
    ++list.version;
  }
  return *this;
}

SignalBus& SignalBus::Clear() {
  // A delivery under way keeps walking the list it holds; the map starts afresh.
  _dictionary.clear();
  return *this;
}

void SignalBus::Deliver(std::type_index type, const void* data) {
  auto& slot = _dictionary[type];
  if (!slot) slot = std::make_shared<List>();
  std::shared_ptr<List> list = slot;  // kept alive even if a handler clears the bus
  const uint64_t version = list->version;
  for (size_t i = 0; i < list->entries.size(); ++i) {
    const AnyHandler& entry = list->entries[i];
    if (!entry.Empty()) {
      if (entry.handlerType != type) {
        // A wrong entry is a failing handler: reported, and the walk goes on.
        try {
          throw engine::Error("a handler of " + ReadableTypeName(entry.handlerType) + " is in the list of " +
                              ReadableTypeName(type));
        } catch (const engine::Error& e) {
          LogFailureTrace(&e);
        }
      } else if (entry.HasReceiver()) {
        if (entry.ReceiverDestroyed()) {
          engine::Log::Error("A " + ReadableTypeName(type) +
                             " was not delivered to a destroyed receiver; unsubscribe it when the receiver goes\n" +
                             engine::StackTrace(2));
        } else {
          // The entry may move while the handler runs (the list can grow); call from copies.
          AnyHandler::Call call = entry.call;
          void* receiver = entry.receiver;
          try {
            call(receiver, data);
          } catch (const std::exception& e) {
            LogFailureTrace(&e);
          } catch (...) {
            LogFailureTrace(nullptr);
          }
        }
      }
    }
    if (list->version != version)
      throw engine::Error("The handler list of " + ReadableTypeName(type) +
                          " changed while it was being delivered; subscribe or remove handlers of a signal outside "
                          "its own delivery");
  }
}

}  // namespace game::framework
