#include "engine/platform/JsonlAnalyticsSdk.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/platform/EventRecorder.h"

namespace engine::platform {

const char* ProgressionStatusName(ProgressionStatus status) {
  switch (status) {
    case ProgressionStatus::Start: return "start";
    case ProgressionStatus::Complete: return "complete";
    case ProgressionStatus::Fail: return "fail";
  }
  // Reached only by a value cast from outside the three enumerators.
  return "unknown";
}

namespace {

// The fields of an analytics line, formatted on the stack: a level's start, win and loss are
// reported in a frame of play, and must not ask the heap for the line.
class Fields {
 public:
  void Raw(std::string_view text) {
    if (_length + text.size() > _text.size()) {
      _ok = false;
      return;
    }
    std::memcpy(_text.data() + _length, text.data(), text.size());
    _length += text.size();
  }
  // A JSON string. Bytes beyond ASCII are left to the general writer, which mends bad UTF-8.
  void String(std::string_view s) {
    Raw("\"");
    for (const char c : s) {
      const auto u = static_cast<unsigned char>(c);
      if (u >= 0x80) _ok = false;
      else if (c == '"' || c == '\\') {
        const char escaped[2] = {'\\', c};
        Raw({escaped, 2});
      } else if (u < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
        Raw({escaped, 6});
      } else Raw({&c, 1});
    }
    Raw("\"");
  }
  bool Ok() const { return _ok; }
  std::string_view Text() const { return {_text.data(), _length}; }

 private:
  std::array<char, 512> _text;
  size_t _length = 0;
  bool _ok = true;
};

}  // namespace

void JsonlAnalyticsSdk::Initialize() {
  EventRecorder::AppendFields(kFile, "\"call\":\"initialize\"");
  _initialized = true;
}

void JsonlAnalyticsSdk::ProgressionEvent(ProgressionStatus status, const std::string& progression) {
  // A real service drops events sent before its start-up; the record keeps them and says so.
  Fields f;
  if (!_initialized) f.Raw("\"beforeInitialize\":true,");
  f.Raw("\"call\":\"progression\",\"progression\":");
  f.String(progression);
  f.Raw(",\"status\":\"");
  f.Raw(ProgressionStatusName(status));
  f.Raw("\"");
  if (f.Ok()) {
    EventRecorder::AppendFields(kFile, f.Text());
    return;
  }
  nlohmann::json entry = {{"call", "progression"}, {"status", ProgressionStatusName(status)}, {"progression", progression}};
  if (!_initialized) entry["beforeInitialize"] = true;
  EventRecorder::Append(kFile, std::move(entry));
}

void JsonlAnalyticsSdk::DesignEvent(const std::string& eventId) {
  Fields f;
  if (!_initialized) f.Raw("\"beforeInitialize\":true,");
  f.Raw("\"call\":\"design\",\"eventId\":");
  f.String(eventId);
  if (f.Ok()) {
    EventRecorder::AppendFields(kFile, f.Text());
    return;
  }
  nlohmann::json entry = {{"call", "design"}, {"eventId", eventId}};
  if (!_initialized) entry["beforeInitialize"] = true;
  EventRecorder::Append(kFile, std::move(entry));
}

}  // namespace engine::platform
