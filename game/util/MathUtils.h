#pragma once
// Angle helpers for inspector-style angles in degrees.

namespace game::util {

class MathUtils {
 public:
  // The remainder of the angle by 360 (sign kept), less 360 when above 180: 0 … 360 maps to
  // -180 … 180 (270 gives -90), negative angles stay negative (-270 gives -270).
  static float WrapAngle(float angle);
  // Negative angles taken to their positive turn: -90 gives 270, -360 gives 360; others as they are.
  static float UnwrapAngle(float angle);
};

}  // namespace game::util
