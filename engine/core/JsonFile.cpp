#include "engine/core/JsonFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/Log.h"

namespace engine {
namespace {

std::string Bytes(size_t n) {
  std::string text = std::to_string(n) + " bytes";
  if (n >= (1u << 20) && n % (1u << 20) == 0) text += " (" + std::to_string(n >> 20) + " MB)";
  else if (n >= (1u << 10) && n % (1u << 10) == 0) text += " (" + std::to_string(n >> 10) + " KB)";
  return text;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Watches the parser's events for a key given twice in one object, keeping the JSON pointer of
// the place being parsed. Each open object keeps the keys it has seen; when it closes with fewer
// members than keys, one came twice.
class RepeatedKeyWatch {
 public:
  struct Repeated {
    std::string pointer, key;
  };

  bool operator()(int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    switch (event) {
      case Event::object_start: _open.push_back({false, 0, {}}); break;
      case Event::array_start: _open.push_back({true, 0, {}}); break;
      case Event::key: _open.back().keys.push_back(parsed.get_ref<const std::string&>()); break;
      case Event::object_end:
        if (_open.back().keys.size() != parsed.size()) throw Find();
        _open.pop_back();
        Ended();
        break;
      case Event::array_end:
        _open.pop_back();
        Ended();
        break;
      case Event::value: Ended(); break;
    }
    return true;
  }

 private:
  struct Open {
    bool list;
    size_t index;                   // a list: the element being parsed
    std::vector<std::string> keys;  // an object: its keys so far, the last one being parsed
  };

  void Ended() {
    if (!_open.empty() && _open.back().list) ++_open.back().index;
  }

  // The first key of the closing object that came before: its pointer names the second one.
  Repeated Find() const {
    std::string pointer;
    for (size_t i = 0; i + 1 < _open.size(); ++i)
      pointer += "/" + (_open[i].list ? std::to_string(_open[i].index) : Segment(_open[i].keys.back()));
    std::unordered_set<std::string_view> seen;
    for (const std::string& key : _open.back().keys)
      if (!seen.insert(key).second) return {pointer + "/" + Segment(key), key};
    return {pointer, ""};
  }

  static std::string Segment(const std::string& key) {
    std::string out;
    for (char c : key) out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return out;
  }

  std::vector<Open> _open;
};

}  // namespace

bool ReadFileLimited(const std::filesystem::path& file, size_t maxBytes, std::string& out, std::string& error) {
  // Non-blocking open: a pipe without a writer must not stall the game; it is refused below.
  Fd f{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (f.fd < 0) {
    error = std::string("cannot be read (") + std::strerror(errno) + ")";
    return false;
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) {
    error = std::string("cannot be read (") + std::strerror(errno) + ")";
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "is a folder, not a file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "is not a regular file";
    return false;
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    error = "is " + Bytes(static_cast<size_t>(st.st_size)) + ", over the limit of " + Bytes(maxBytes);
    return false;
  }
  out.clear();
  out.reserve(static_cast<size_t>(st.st_size));
  // The file may grow while it is read: never read past the limit.
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(f.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::string("cannot be read (") + std::strerror(errno) + ")";
      return false;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > maxBytes) {
      error = "grew past the limit of " + Bytes(maxBytes) + " while it was read";
      return false;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool ParseJsonLimited(std::string_view text, nlohmann::json& out, std::string& error, int maxDepth, std::string* where) {
  if (where) *where = "/";
  // Nesting is measured before parsing, outside strings, so no deep tree is ever built.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) {
        error = "not valid JSON: lists and objects are nested more than " + std::to_string(maxDepth) +
                " levels deep (at byte " + std::to_string(i) + ")";
        return false;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  try {
    out = nlohmann::json::parse(text.begin(), text.end(), RepeatedKeyWatch());
  } catch (const RepeatedKeyWatch::Repeated& r) {
    error = "not valid JSON: the key \"" + Log::Escape(r.key, 80) + "\" is given twice in one object";
    if (where) *where = Log::Escape(r.pointer, 500);
    else error += " (at " + Log::Escape(r.pointer, 500) + ")";
    return false;
  } catch (const nlohmann::json::exception& e) {
    // Includes out_of_range for numbers past a double ("number overflow parsing '1e400'").
    error = std::string("not valid JSON: ") + Log::Escape(e.what(), 300);
    return false;
  }
  return true;
}

std::string ShowJson(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
    case nlohmann::json::value_t::boolean:
    case nlohmann::json::value_t::null: return value.dump();
    case nlohmann::json::value_t::string: return "\"" + Log::Escape(value.get_ref<const std::string&>(), 80) + "\"";
    case nlohmann::json::value_t::array: return "a list";
    case nlohmann::json::value_t::object: return "an object";
    default: return "a value";
  }
}

}  // namespace engine
