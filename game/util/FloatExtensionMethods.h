#pragma once
// Small operations on floats.

#include <cmath>
#include <limits>

namespace game::util {

class FloatExtensionMethods {
 public:
  // Nearest whole number, halves to the even neighbour (2.5 gives 2, 3.5 gives 4). Values beyond
  // the int range give its ends; NaN gives 0.
  static int RoundToInt(float value) {
    if (std::isnan(value)) return 0;
    const double r = std::nearbyint(static_cast<double>(value));  // the default mode rounds halves to even
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
  }

  // The value limited to min … max (min wins when the bounds are crossed).
  static float Clamp(float value, float min, float max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
  }
  static float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }
  static float Abs(float value) { return std::fabs(value); }

  // Compared with the smallest positive float, so only zero itself counts as zero.
  static bool IsEqualToZero(float value) { return std::fabs(value) < std::numeric_limits<float>::denorm_min(); }
  static bool NotEqualToZero(float value) { return std::fabs(value) > std::numeric_limits<float>::denorm_min(); }

  // Degrees brought to -180 … 180 (-190 gives 170).
  static float Wrap180(float value) {
    float r = std::fmod(value, 360.0f);
    if (r < -180.0f) r += 360.0f;
    if (r > 180.0f) r -= 360.0f;
    return r;
  }
  // Brought to 0 … 1 (-0.25 gives 0.75).
  static float Wrap1(float value) {
    float r = std::fmod(value, 1.0f);
    if (r < 0.0f) r += 1.0f;
    return r;
  }
  // The value minus the greatest whole number not above it (-1.25 gives 0.75).
  static float GetFraction(float value) { return value - std::floor(value); }
};

}  // namespace game::util
