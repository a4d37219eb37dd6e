#pragma once
// The engine's log: information, warning and error lines, sent to every installed sink.
// The default sink writes to stderr. Tests install a LogCapture to assert what was logged.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

struct LogEntry {
  LogLevel level;
  std::string message;
};

class Log {
 public:
  using Sink = std::function<void(const LogEntry&)>;

  static void Info(std::string_view message);
  static void Warning(std::string_view message);
  static void Error(std::string_view message);
  static void Write(LogLevel level, std::string_view message);

  // Outside text (a file's keys and values, an address, a path) made safe for one log line:
  // every byte that is not printable UTF-8 becomes an escape (\n, \t, \r, \xNN for other
  // control bytes and for bytes that are not UTF-8, \uNNNN for C1 controls, line separators and
  // direction marks) and text past `maxBytes` is cut with "...". Escaped text escapes to itself, so escaping twice is harmless.
  static std::string Escape(std::string_view text, size_t maxBytes = std::string_view::npos);

  // Logs an exception at error level with its message and stack trace.
  static void Exception(const std::exception& e, std::string_view context = {});
  static void UnknownException(std::string_view context = {});

  // Sinks are run-wide; AddSink returns an id for RemoveSink.
  static int AddSink(Sink sink);
  static void RemoveSink(int id);
  // Mutes the default stderr sink (tests that expect errors keep their output quiet).
  static void SetStderrEnabled(bool enabled);
  static bool StderrEnabled();
};

// Collects every entry logged while it lives.
class LogCapture {
 public:
  explicit LogCapture(bool muteStderr = true);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogEntry>& Entries() const { return _entries; }
  std::vector<std::string> Messages(LogLevel level) const;
  // Whether any entry of this level contains the text.
  bool Contains(LogLevel level, std::string_view text) const;
  int Count(LogLevel level) const;
  void Clear() { _entries.clear(); }

 private:
  std::vector<LogEntry> _entries;
  int _sink = -1;
  bool _wasStderr = true;
};

// The calling thread's stack as text, one frame per line, innermost first.
std::string StackTrace(int skip = 1);

// An error that remembers where it was thrown: its stack trace is taken at construction.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message);
  const std::string& Trace() const { return _trace; }

 private:
  std::string _trace;
};

}  // namespace engine
