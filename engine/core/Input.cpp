/*
 * Gathers pointer, key and focus events between frames and turns them into one frame's input
 * state. Queue stores events in a ring; BeginFrame clears the one-frame flags, then passes the due
 * script entries and after them the queued events to Apply, where they change the pointer, key and
 * focus state. Held state lasts across frames, while the down, up and focus-lost flags last for
 * one. The rest reads a script from JSON, giving up at the first error, so that SetScript can
 * receive entries already in frame order.
 */
#include "engine/core/Input.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"

namespace engine {

// Playback restarts at the first entry, so entries whose frame has already passed all apply
// together at the next BeginFrame.
void Input::SetScript(InputScript script) {
  _script = std::move(script);
  _scriptNext = 0;
}

bool Input::KeySet::Has(int key) const {
  for (std::size_t i = 0; i < count; ++i)
    if (keys[i] == key) return true;
  return false;
}

// A key already present counts as success, even in a full set, and is not stored twice; that lets
// Erase stop at its first match.
bool Input::KeySet::Insert(int key) {
  if (Has(key)) return true;
  if (count == keys.size()) return false;
  keys[count++] = key;
  return true;
}

bool Input::KeySet::Erase(int key) {
  for (std::size_t i = 0; i < count; ++i)
    if (keys[i] == key) {
      // The last key fills the gap, so order is not kept: erasing 27 from {27, 65, 66} leaves {66,
      // 65}.
      keys[i] = keys[--count];
      return true;
    }
  return false;
}

void Input::Queue(const InputEvent& e) {
  // This comes before the check for a full ring, so a move that follows a move still updates the
  // position when no slot is free. Press, move, move, release takes three slots.
  if (e.type == InputEvent::Type::Move && _queueSize > 0) {
    InputEvent& last = _queue[(_queueHead + _queueSize - 1) % kQueueCapacity];
    if (last.type == InputEvent::Type::Move) {
      last = e;
      return;
    }
  }
  if (_queueSize == kQueueCapacity) {
    // The count is never reset, so the warning appears once in the life of this Input, not once
    // per frame.
    if (_dropped++ == 0)
      Log::Warning("input: more than " + std::to_string(kQueueCapacity) +
                   " events came in one frame; the newest are dropped until the next frame");
    return;
  }
  _queue[(_queueHead + _queueSize) % kQueueCapacity] = e;
  ++_queueSize;
}

void Input::BeginFrame(unsigned long long frame) {
  _down = _up = false;
  _focusLost = false;
  _keysDown.Clear();
  _keysUp.Clear();
  // An entry is due at or before this frame, so a jump in frame numbers skips none. The loop stops
  // at the first later entry, which is why entries must be in frame order: with frames 10, 10 and
  // 12, the first two apply at frame 10 and the third waits.
  while (_scriptNext < _script.entries.size() && _script.entries[_scriptNext].frame <= frame) {
    Apply(_script.entries[_scriptNext].event);
    ++_scriptNext;
  }
  while (_queueSize > 0) {
    const InputEvent e = _queue[_queueHead];
    _queueHead = (_queueHead + 1) % kQueueCapacity;
    --_queueSize;
    Apply(e);
  }
  _queueHead = 0;
}

void Input::Apply(const InputEvent& e) {
  switch (e.type) {
    case InputEvent::Type::Press:
      _position = e.position;
      // A press and release within one frame leave _down and _up both true and _held false, so a
      // quick tap is still seen. A second press while held only moves the position.
      if (!_held) _down = true;
      _held = true;
      break;
    case InputEvent::Type::Move: _position = e.position; break;
    case InputEvent::Type::Release:
      _position = e.position;
      if (_held) _up = true;
      _held = false;
      break;
    case InputEvent::Type::KeyDown:
      // Beyond the keys followed at once a key goes unseen, down and up alike.
      if (!_keysHeld.Has(e.key) && _keysHeld.Insert(e.key)) _keysDown.Insert(e.key);
      break;
    case InputEvent::Type::KeyUp:
      if (_keysHeld.Erase(e.key)) _keysUp.Insert(e.key);
      break;
    case InputEvent::Type::FocusLost:
      if (_held) _up = true;
      _held = false;
      // The held keys must be reported as up before the set is cleared. A key-up that arrives
      // later finds nothing to erase and is ignored, so the key does not go up twice.
      for (std::size_t i = 0; i < _keysHeld.count; ++i) _keysUp.Insert(_keysHeld.keys[i]);
      _keysHeld.Clear();
      _focused = false;
      _focusLost = true;
      break;
    case InputEvent::Type::FocusGained: _focused = true; break;
  }
}

namespace {
// A screen coordinate: a finite number that fits a float.
bool Pixel(const nlohmann::json& v, float& out) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  // The negated comparison refuses NaN as well as values too large, such as 1e39, before the cast
  // to float.
  if (!(std::abs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
  out = static_cast<float>(d);
  return true;
}
}  // namespace

std::optional<InputScript> InputScript::Parse(const std::string& text, const std::string& fileName, std::string& error) {
  const std::string file = Log::Escape(fileName, 500);
  nlohmann::json doc;
  std::string reason, where;
  if (!ParseJsonLimited(text, doc, reason, kMaxJsonDepth, &where)) {
    // A place of "/" means the parser knew no exact position, so it is left out of the message.
    error = file + (where == "/" ? std::string() : ":" + where) + ": " + reason;
    return std::nullopt;
  }
  // Points into doc, so no copy of the list is made. For the object form, base makes messages read
  // "/events/3" where a bare list gives "/3".
  const nlohmann::json* list = &doc;
  std::string base;
  if (doc.is_object()) {
    for (auto& [key, value] : doc.items())
      if (key != "events") {
        error = file + ":/" + Log::Escape(key, 80) + ": unknown key (an input script has only \"events\")";
        return std::nullopt;
      }
    if (!doc.contains("events")) {
      error = file + ":/events: missing (expected a list of input events)";
      return std::nullopt;
    }
    list = &doc["events"];
    base = "/events";
  }
  if (!list->is_array()) {
    error = file + ":" + (base.empty() ? "/" : base) + ": expected a list of input events";
    return std::nullopt;
  }
  InputScript script;
  script.entries.reserve(list->size());
  unsigned long long lastFrame = 0;
  for (size_t i = 0; i < list->size(); ++i) {
    const auto& ev = (*list)[i];
    std::string where = file + ":" + base + "/" + std::to_string(i);
    if (!ev.is_object()) {
      error = where + ": expected an object";
      return std::nullopt;
    }
    for (auto& [key, value] : ev.items())
      if (key != "frame" && key != "type" && key != "x" && key != "y") {
        error = where + "/" + Log::Escape(key, 80) + ": unknown key (an event has frame, type, x and y)";
        return std::nullopt;
      }
    // The JSON library stores only integers without a minus sign as unsigned, so -1 and 1.0 are
    // both refused here.
    if (!ev.contains("frame") || !ev["frame"].is_number_unsigned()) {
      error = where + "/frame: expected a frame number of 0 or more";
      return std::nullopt;
    }
    auto frame = ev["frame"].get<unsigned long long>();
    // Equal frames pass, so one frame can hold several events; 10 followed by 9 fails. BeginFrame
    // relies on this order.
    if (frame < lastFrame) {
      error = where + "/frame: events must be in frame order";
      return std::nullopt;
    }
    lastFrame = frame;
    InputEvent e;
    const nlohmann::json* type = ev.contains("type") ? &ev["type"] : nullptr;
    // A missing type or one that is not a string becomes an empty name, which matches no event
    // type and ends in the error below.
    const std::string name = type && type->is_string() ? type->get<std::string>() : std::string();
    if (name == "press") e.type = InputEvent::Type::Press;
    else if (name == "move") e.type = InputEvent::Type::Move;
    else if (name == "release") e.type = InputEvent::Type::Release;
    else {
      error = where + "/type: unknown event type " + (type ? ShowJson(*type) : std::string("(none)")) +
              " (press, move or release)";
      return std::nullopt;
    }
    for (const char* axis : {"x", "y"}) {
      float value = 0.0f;
      if (!ev.contains(axis) || !Pixel(ev[axis], value)) {
        error = where + "/" + axis + ": expected a number of screen pixels";
        return std::nullopt;
      }
      e.position[axis[0] == 'x' ? 0 : 1] = value;
    }
    script.entries.push_back({frame, e});
  }
  return script;
}

std::optional<InputScript> InputScript::Load(const std::string& path, std::string& error) {
  std::string text, reason;
  if (!ReadFileLimited(path, FileLimits::kInputScript, text, reason)) {
    error = Log::Escape(path, 500) + ": " + reason;
    return std::nullopt;
  }
  // The path goes in unescaped because Parse escapes it for its own messages.
  return Parse(text, path, error);
}

}  // namespace engine
