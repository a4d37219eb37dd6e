/*
 * Sends log messages to stderr and to registered sinks, makes text fit to show on one line, and
 * builds readable stack traces. Info, Warning, Error and both exception reports end in Write,
 * which hands the entry to the sinks registered at that moment. The sinks and the stderr switch
 * form one shared state behind a mutex. Write prints a message as given, so escaping is the
 * caller's step, done with Escape while the message is built. LogCapture is a sink with a
 * lifetime: it collects entries from its construction to its destruction.
 */
#include "engine/core/Log.h"

#include <cxxabi.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <execinfo.h>
#endif

#include <algorithm>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace engine {
namespace {

struct LogState {
  std::mutex mutex;
  // Keyed by rising id, so sinks are called in the order they were added, and an id is not reused
  // after removal.
  std::map<int, Log::Sink> sinks;
  int nextId = 1;
  bool stderrEnabled = true;
};

LogState& State() {
  // Created on first use, so logging already works while other files' static objects are being
  // constructed.
  static LogState state;
  return state;
}

#ifndef __EMSCRIPTEN__
std::string Demangle(const char* frame) {
  // backtrace_symbols gives "binary(mangled+0x1f) [0xaddr]".
  std::string text = frame;
  auto open = text.find('(');
  auto plus = text.find('+', open == std::string::npos ? 0 : open);
  // A frame without a symbol name, such as "binary(+0x1f)", has the plus right after the bracket
  // and is returned as it came.
  if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return text;
  std::string mangled = text.substr(open + 1, plus - open - 1);
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !demangled) return text;
  std::string result = std::string(demangled) + "  [" + text.substr(0, open) + "]";
  // The demangler allocates its result with malloc, so it is released with free once copied.
  std::free(demangled);
  return result;
}
#endif

}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

void Log::Info(std::string_view message) { Write(LogLevel::Info, message); }
void Log::Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, message); }

namespace {

// The length of the well-formed UTF-8 character at text[i] and its code point, or 0 when the
// bytes there are no character (a stray continuation byte, a cut sequence, an overlong form, a
// surrogate, past U+10FFFF).
size_t Utf8Char(std::string_view text, size_t i, char32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const unsigned char c = b(0);
  size_t n;
  char32_t lowest;
  // The first byte gives the length and the top bits. 0xc0 and 0xc1 are left out because they
  // could only begin overlong forms; lowest is the smallest code point that needs this many bytes.
  if (c >= 0xc2 && c <= 0xdf) n = 2, cp = c & 0x1f, lowest = 0x80;
  else if (c >= 0xe0 && c <= 0xef) n = 3, cp = c & 0x0f, lowest = 0x800;
  else if (c >= 0xf0 && c <= 0xf4) n = 4, cp = c & 0x07, lowest = 0x10000;
  else return 0;
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xc0) != 0x80) return 0;
    // Each continuation byte adds six bits: e2 80 ae starts as 2, becomes 0x80, then 0x202e, which
    // Unprintable catches.
    cp = (cp << 6) | (b(k) & 0x3f);
  }
  if (cp < lowest || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

// Characters that print nothing of their own but steer how a terminal or a viewer shows the
// line: C1 controls (0x9B alone starts a terminal command), line and paragraph separators, the
// marks that reverse the direction of text, the byte-order mark.
bool Unprintable(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x200e && cp <= 0x200f) ||
         (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xfeff;
}

}  // namespace

std::string Log::Escape(std::string_view text, size_t maxBytes) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  // The limit is checked before each character, so the result can pass maxBytes by at most 8
  // bytes: the longest escape has 6, added at maxBytes - 1, and the dots add 3. With a limit of 80
  // that is 88.
  out.reserve(std::min(text.size(), maxBytes) + 8);
  for (size_t i = 0; i < text.size();) {
    // Cut only between characters, never inside one.
    if (out.size() >= maxBytes) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      char32_t cp = 0;
      const size_t n = Utf8Char(text, i, cp);
      if (n == 0) {
        // Not UTF-8: the byte itself, escaped (an 8-bit terminal reads 0x9b as a command).
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      } else if (Unprintable(cp)) {
        out += "\\u";
        // Four hex digits are enough, since every code point that Unprintable accepts is at most
        // 0xfeff.
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
      } else {
        out.append(text.substr(i, n));
      }
      // After a bad byte only that byte is skipped, so a valid character right behind it is still
      // recognised.
      i += n ? n : 1;
      continue;
    }
    ++i;
  }
  return out;
}

void Log::Write(LogLevel level, std::string_view message) {
  LogEntry entry{level, std::string(message)};
  std::vector<Sink> sinks;
  bool toStderr;
  {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // The sinks are copied under the lock and called after it is released. The mutex is not
    // recursive, so a sink that logs, or adds or removes a sink, would otherwise lock up.
    for (auto& [id, sink] : s.sinks) sinks.push_back(sink);
    toStderr = s.stderrEnabled;
  }
  if (toStderr) std::fprintf(stderr, "[%s] %s\n", LogLevelName(level), entry.message.c_str());
  for (auto& sink : sinks) sink(entry);
}

void Log::Exception(const std::exception& e, std::string_view context) {
  std::string text;
  if (!context.empty()) text += std::string(context) + ": ";
  text += e.what();
  text += "\n";
  // An engine error carries the trace taken when it was constructed. For other exceptions the
  // stack has already unwound, so the trace below shows where the exception was reported, not
  // where it was thrown. The name is qualified because plain Error here means Log::Error.
  if (auto* err = dynamic_cast<const engine::Error*>(&e)) {
    text += err->Trace();
  } else {
    text += StackTrace(2);
  }
  Error(text);
}

void Log::UnknownException(std::string_view context) {
  std::string text;
  if (!context.empty()) text += std::string(context) + ": ";
  text += "unknown exception\n" + StackTrace(2);
  Error(text);
}

int Log::AddSink(Sink sink) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  int id = s.nextId++;
  s.sinks.emplace(id, std::move(sink));
  return id;
}

void Log::RemoveSink(int id) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.sinks.erase(id);
}

void Log::SetStderrEnabled(bool enabled) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.stderrEnabled = enabled;
}

bool Log::StderrEnabled() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.stderrEnabled;
}

LogCapture::LogCapture(bool muteStderr) {
  // The old setting is read before muting, so the destructor can restore it; nested captures
  // therefore work when they end in reverse order.
  _wasStderr = Log::StderrEnabled();
  if (muteStderr) Log::SetStderrEnabled(false);
  // The sink holds this object's address, so the capture must stay in place until its destructor
  // removes the sink.
  _sink = Log::AddSink([this](const LogEntry& e) { _entries.push_back(e); });
}

LogCapture::~LogCapture() {
  Log::RemoveSink(_sink);
  Log::SetStderrEnabled(_wasStderr);
}

std::vector<std::string> LogCapture::Messages(LogLevel level) const {
  std::vector<std::string> out;
  for (auto& e : _entries)
    if (e.level == level) out.push_back(e.message);
  return out;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  for (auto& e : _entries)
    if (e.level == level && e.message.find(text) != std::string::npos) return true;
  return false;
}

int LogCapture::Count(LogLevel level) const {
  int n = 0;
  for (auto& e : _entries) n += e.level == level ? 1 : 0;
  return n;
}

std::string StackTrace(int skip) {
#ifdef __EMSCRIPTEN__
  // The browser's own stack, with C++ names.
  (void)skip;
  // The first call, without a buffer, asks for the size needed; the second fills the string, and
  // the terminating zeros are then trimmed.
  int size = emscripten_get_callstack(EM_LOG_C_STACK | EM_LOG_DEMANGLE, nullptr, 0);
  std::string trace(static_cast<size_t>(std::max(size, 0)), '\0');
  if (size > 0) emscripten_get_callstack(EM_LOG_C_STACK | EM_LOG_DEMANGLE, trace.data(), size);
  while (!trace.empty() && trace.back() == '\0') trace.pop_back();
  return trace;
#else
  void* frames[64];
  int count = backtrace(frames, 64);
  // backtrace_symbols returns a single malloc block holding the pointers and their texts, so one
  // free releases it all. It may also return null, and each frame is then shown as "?".
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
  std::string out;
  // Frame 0 is StackTrace itself and frame 1 its caller, so a skip of 2 starts at the code that
  // called the reporting function. Skipped frames count towards the 64 collected.
  for (int i = skip; i < count; ++i) {
    out += "  at ";
    out += symbols ? Demangle(symbols.get()[i]) : std::string("?");
    out += "\n";
  }
  return out;
#endif
}

// The trace is taken during construction, while the stack that leads to the throw still exists.
Error::Error(const std::string& message) : std::runtime_error(message), _trace(StackTrace(2)) {}

}  // namespace engine
