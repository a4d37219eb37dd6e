#pragma once
// The player's accessibility choices, kept in the stored settings beside the haptics and sound
// switches and read where they take effect (the interface's scale, the win's camera move, the
// win particles, the rope's strain pulse):
//   "TextSize"       the interface size in percent: 100, 125 or 150 (absent reads as 100);
//   "ReducedMotion"  1 means on: no camera glide on a win, fewer particles, a rope pulse that
//                    does not travel (absent or anything else means off).
// A stored text size that is not one of the three steps comes only from an edited or damaged
// store: the nearest step in range is used and stored, with a warning.

namespace game::util {

class AccessibilitySettings {
 public:
  static constexpr const char* TextSizeId = "TextSize";
  static constexpr const char* ReducedMotionId = "ReducedMotion";
  static constexpr int TextSizeSteps[] = {100, 125, 150};

  static int TextSize();
  static void SetTextSize(int percent);  // clamped onto a step
  // The step after the current one, wrapping from the largest to the smallest.
  static int NextTextSize(int percent);
  static bool IsReducedMotion();
  static void SetIsReducedMotion(bool on);

  // Hands the stored text size to the interface (the canvases' user scale).
  static void ApplyTextSize();
  // The step nearest to `percent` (ties go to the smaller step).
  static int NearestStep(int percent);
};

}  // namespace game::util
