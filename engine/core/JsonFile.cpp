#include "engine/core/JsonFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/Log.h"

namespace engine {
namespace {

// The rounded unit is added only when it is exact: 262144 gives "262144 bytes (256 KB)", while
// 1536 stays "1536 bytes".
std::string Bytes(size_t n) {
  std::string text = std::to_string(n) + " bytes";
  if (n >= (1u << 20) && n % (1u << 20) == 0) text += " (" + std::to_string(n >> 20) + " MB)";
  else if (n >= (1u << 10) && n % (1u << 10) == 0) text += " (" + std::to_string(n >> 10) + " KB)";
  return text;
}

// Closes the descriptor on every return path of the reader; a failed open leaves -1, which is
// skipped.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads the file's events once more, without building anything, for a key given twice in one
// object, keeping the JSON pointer of the place being read. (The parser's own callback would
// do it while building, but it walks the enclosing list again at the end of every object: a
// list of many small objects made that quadratic.)
class RepeatedKeyWatch final : public nlohmann::json_sax<nlohmann::json> {
 public:
  struct Repeated {
    std::string pointer, key;
  };
  std::optional<Repeated> found;

  bool null() override { return Ended(); }
  bool boolean(bool) override { return Ended(); }
  bool number_integer(number_integer_t) override { return Ended(); }
  bool number_unsigned(number_unsigned_t) override { return Ended(); }
  bool number_float(number_float_t, const string_t&) override { return Ended(); }
  bool string(string_t&) override { return Ended(); }
  bool binary(binary_t&) override { return Ended(); }
  bool start_object(std::size_t) override {
    _open.push_back({false, 0, {}, {}});
    return true;
  }
  bool key(string_t& key) override {
    Open& o = _open.back();
    if (!o.keys.insert(key).second) {
      std::string pointer;
      for (size_t i = 0; i + 1 < _open.size(); ++i)
        pointer += "/" + (_open[i].list ? std::to_string(_open[i].index) : Segment(_open[i].last));
      found = Repeated{pointer + "/" + Segment(key), key};
      return false;
    }
    o.last = key;
    return true;
  }
  bool end_object() override {
    _open.pop_back();
    return Ended();
  }
  bool start_array(std::size_t) override {
    _open.push_back({true, 0, {}, {}});
    return true;
  }
  bool end_array() override {
    _open.pop_back();
    return Ended();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Open {
    bool list;
    size_t index;                          // a list: the element being read
    std::unordered_set<std::string> keys;  // an object: its keys so far
    std::string last;                      // an object: the key being read
  };

  bool Ended() {
    if (!_open.empty() && _open.back().list) ++_open.back().index;
    return true;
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
    // Tested before appending, so out never holds more than maxBytes. On this failure, or a read
    // error, out keeps the part already read.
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
    out = nlohmann::json::parse(text.begin(), text.end());
    RepeatedKeyWatch watch;
    nlohmann::json::sax_parse(text.begin(), text.end(), &watch);
    if (watch.found) {
      const RepeatedKeyWatch::Repeated& r = *watch.found;
      out = nlohmann::json();
      error = "not valid JSON: the key \"" + Log::Escape(r.key, 80) + "\" is given twice in one object";
      if (where) *where = Log::Escape(r.pointer, 500);
      else error += " (at " + Log::Escape(r.pointer, 500) + ")";
      return false;
    }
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
    // Only scalars reach dump, so its output stays short.
    case nlohmann::json::value_t::null: return value.dump();
    case nlohmann::json::value_t::string: return "\"" + Log::Escape(value.get_ref<const std::string&>(), 80) + "\"";
    case nlohmann::json::value_t::array: return "a list";
    case nlohmann::json::value_t::object: return "an object";
    default: return "a value";
  }
}

}  // namespace engine
