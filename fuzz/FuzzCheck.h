#pragma once
// What every reader of outside files promises, checked on each fuzzed input: a refused file
// comes back with one message on one line of printable UTF-8, never a crash.

#include <cstdlib>
#include <cstdio>
#include <string>

namespace fuzz {

inline void CheckRefusal(bool ok, const std::string& error) {
  if (ok) return;
  if (error.empty()) {
    std::fprintf(stderr, "refused without a message\n");
    std::abort();
  }
  // Printable UTF-8 only: no control bytes, no bytes that are not UTF-8, no C1 controls.
  for (size_t i = 0; i < error.size();) {
    const auto c = static_cast<unsigned char>(error[i]);
    size_t n = c < 0x80 ? 1 : c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    bool bad = c < 0x20 || c == 0x7f || n == 0 || i + n > error.size();
    for (size_t k = 1; !bad && k < n; ++k) bad = (static_cast<unsigned char>(error[i + k]) & 0xc0) != 0x80;
    if (!bad && c == 0xc2) bad = static_cast<unsigned char>(error[i + 1]) < 0xa0;
    if (bad) {
      std::fprintf(stderr, "message is not one line of printable UTF-8 (byte %zu): %s\n", i, error.c_str());
      std::abort();
    }
    i += n;
  }
}

}  // namespace fuzz
