#pragma once
// Seeded random numbers; the same seed gives the same run.

#include <cstdint>

namespace engine {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { SetSeed(seed); }
  void SetSeed(uint64_t seed);
  uint64_t Next();                        // 64 random bits
  float Value();                          // [0, 1)
  int Range(int minInclusive, int maxExclusive);  // min when the range is empty
  float Range(float minInclusive, float maxInclusive);

  static Random& Get();

 private:
  uint64_t _s[4];
};

}  // namespace engine
