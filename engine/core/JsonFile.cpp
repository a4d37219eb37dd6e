/*
 * Reads outside files under a size limit and parses their text under a nesting limit, reporting
 * each failure as a reason without the file's name, which the caller puts in front.
 * ReadFileLimited opens first and then judges the open descriptor, so the file it checked is the
 * file it reads. ParseJsonLimited scans the brackets before the parser runs and turns parser
 * exceptions into messages. ShowJson words a single value for such messages.
 */
#include "engine/core/JsonFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

bool ParseJsonLimited(std::string_view text, nlohmann::json& out, std::string& error, int maxDepth) {
  // Nesting is measured before parsing, outside strings, so no deep tree is ever built.
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so the quote in \" does not end the string and brackets after
      // it are still ignored.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With maxDepth 2, "[[[" fails at byte 2, when depth would become 3.
      if (++depth > maxDepth) {
        error = "not valid JSON: lists and objects are nested more than " + std::to_string(maxDepth) +
                " levels deep (at byte " + std::to_string(i) + ")";
        return false;
      }
    } else if (c == ']' || c == '}') {
      // Pairs are not matched here, and a stray closer may take depth below zero; the parser
      // refuses such text afterwards.
      --depth;
    }
  }
  try {
    out = nlohmann::json::parse(text.begin(), text.end());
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
