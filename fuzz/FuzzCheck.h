#pragma once
// What every reader of outside files promises, checked on each fuzzed input: a refused file
// comes back with one message on one line (no control characters), never a crash.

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
  for (unsigned char c : error)
    if (c < 0x20 || c == 0x7f) {
      std::fprintf(stderr, "message has a control character: %s\n", error.c_str());
      std::abort();
    }
}

}  // namespace fuzz
