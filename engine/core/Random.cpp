/*
 * Produces repeatable pseudo-random numbers from four 64-bit words of state. SetSeed fills them
 * from one seed, and Value and both Range overloads draw through Next, so results depend on the
 * order of calls.
 */
#include "engine/core/Random.h"

namespace engine {
namespace {
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::SetSeed(uint64_t seed) {
  // SplitMix advances the local seed on each call, so the four words differ even for seed 0.
  for (auto& s : _s) s = SplitMix(seed);
}

uint64_t Random::Next() {
  // xoshiro256**: small, fast, and the same sequence on every platform.
  uint64_t result = Rotl(_s[1] * 5, 7) * 9;
  uint64_t t = _s[1] << 17;
  _s[2] ^= _s[0];
  _s[3] ^= _s[1];
  _s[1] ^= _s[2];
  _s[0] ^= _s[3];
  _s[2] ^= t;
  _s[3] = Rotl(_s[3], 45);
  return result;
}

// Keeps 24 bits, which a float holds exactly; the largest result is (2^24 - 1) / 2^24, below 1.
float Random::Value() { return static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24); }

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  return minInclusive + static_cast<int>(Next() % span);
}

float Random::Range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * Value();
}

}  // namespace engine
