/*
 * Converts degrees between signed and positive forms: WrapAngle(630) goes through 270 to -90,
 * UnwrapAngle(-450) through 90 to 270.
 */
#include "game/util/MathUtils.h"

#include <cmath>

namespace game::util {

float MathUtils::WrapAngle(float angle) {
  float r = std::fmod(angle, 360.0f);
  if (r > 180.0f) r -= 360.0f;
  return r;
}

float MathUtils::UnwrapAngle(float angle) {
  if (angle >= 0.0f) return angle;
  return 360.0f - std::fmod(std::fabs(angle), 360.0f);
}

}  // namespace game::util
