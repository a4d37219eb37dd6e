#include "engine/core/Input.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace engine {

void Input::SetScript(InputScript script) {
  _script = std::move(script);
  _scriptNext = 0;
}

void Input::BeginFrame(unsigned long long frame) {
  _down = _up = false;
  _focusLost = false;
  _keysDown.clear();
  _keysUp.clear();
  while (_scriptNext < _script.entries.size() && _script.entries[_scriptNext].frame <= frame) {
    Apply(_script.entries[_scriptNext].event);
    ++_scriptNext;
  }
  while (!_queue.empty()) {
    Apply(_queue.front());
    _queue.pop_front();
  }
}

void Input::Apply(const InputEvent& e) {
  switch (e.type) {
    case InputEvent::Type::Press:
      _position = e.position;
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
      if (!_keysHeld.count(e.key)) _keysDown.insert(e.key);
      _keysHeld.insert(e.key);
      break;
    case InputEvent::Type::KeyUp:
      if (_keysHeld.erase(e.key)) _keysUp.insert(e.key);
      break;
    case InputEvent::Type::FocusLost:
      if (_held) _up = true;
      _held = false;
      for (int key : _keysHeld) _keysUp.insert(key);
      _keysHeld.clear();
      _focused = false;
      _focusLost = true;
      break;
    case InputEvent::Type::FocusGained: _focused = true; break;
  }
}

std::optional<InputScript> InputScript::Parse(const std::string& text, const std::string& fileName, std::string& error) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    error = fileName + ": not valid JSON: " + e.what();
    return std::nullopt;
  }
  const nlohmann::json* list = &doc;
  std::string base;
  if (doc.is_object()) {
    if (!doc.contains("events")) {
      error = fileName + ": /events: missing (expected a list of input events)";
      return std::nullopt;
    }
    list = &doc["events"];
    base = "/events";
  }
  if (!list->is_array()) {
    error = fileName + ":" + (base.empty() ? "/" : base) + ": expected a list of input events";
    return std::nullopt;
  }
  InputScript script;
  unsigned long long lastFrame = 0;
  for (size_t i = 0; i < list->size(); ++i) {
    const auto& ev = (*list)[i];
    std::string where = fileName + ":" + base + "/" + std::to_string(i);
    if (!ev.is_object()) {
      error = where + ": expected an object";
      return std::nullopt;
    }
    if (!ev.contains("frame") || !ev["frame"].is_number_integer() || ev["frame"].get<long long>() < 0) {
      error = where + "/frame: expected a frame number of 0 or more";
      return std::nullopt;
    }
    auto frame = ev["frame"].get<unsigned long long>();
    if (frame < lastFrame) {
      error = where + "/frame: events must be in frame order";
      return std::nullopt;
    }
    lastFrame = frame;
    std::string type = ev.value("type", "");
    InputEvent e;
    if (type == "press") e.type = InputEvent::Type::Press;
    else if (type == "move") e.type = InputEvent::Type::Move;
    else if (type == "release") e.type = InputEvent::Type::Release;
    else {
      error = where + "/type: unknown event type '" + type + "' (press, move or release)";
      return std::nullopt;
    }
    for (const char* axis : {"x", "y"}) {
      if (!ev.contains(axis) || !ev[axis].is_number()) {
        error = where + "/" + axis + ": expected a number of screen pixels";
        return std::nullopt;
      }
    }
    e.position = {ev["x"].get<float>(), ev["y"].get<float>()};
    script.entries.push_back({frame, e});
  }
  return script;
}

std::optional<InputScript> InputScript::Load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be opened";
    return std::nullopt;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return Parse(ss.str(), path, error);
}

}  // namespace engine
