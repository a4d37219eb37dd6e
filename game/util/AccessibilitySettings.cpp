/*
 * Reads and writes the text size and reduced motion straight in the engine's stored settings, with
 * no copy kept here. Sizes pass through NearestStep on the way in and out, so callers see one of
 * the listed steps.
 */
#include "game/util/AccessibilitySettings.h"

#include <cstdlib>
#include <iterator>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/ui/Canvas.h"

namespace game::util {
namespace {

engine::Settings& Store() { return engine::Engine::Get().GetSettings(); }

}  // namespace

int AccessibilitySettings::NearestStep(int percent) {
  int best = TextSizeSteps[0];
  // The widening keeps the difference from overflowing for extreme stored values. 137 gives 125,
  // 138 gives 150.
  for (int step : TextSizeSteps)
    if (std::abs(static_cast<long long>(step) - percent) < std::abs(static_cast<long long>(best) - percent)) best = step;
  return best;
}

int AccessibilitySettings::TextSize() {
  const int stored = Store().GetInt(TextSizeId, TextSizeSteps[0]);
  const int step = NearestStep(stored);
  if (step != stored) {
    engine::Log::Warning("Settings: the stored " + std::string(TextSizeId) + " " + std::to_string(stored) +
                         " is not 100, 125 or 150; " + std::to_string(step) + " is used and stored");
    // Writing the step back keeps the warning from repeating on each read.
    Store().SetInt(TextSizeId, step);
  }
  return step;
}

void AccessibilitySettings::SetTextSize(int percent) {
  Store().SetInt(TextSizeId, NearestStep(percent));
  // Must follow the write, since ApplyTextSize reads the store.
  ApplyTextSize();
}

int AccessibilitySettings::NextTextSize(int percent) {
  const int current = NearestStep(percent);
  constexpr int count = static_cast<int>(std::size(TextSizeSteps));
  // Stops before the last step, so 150 falls through to the wrap.
  for (int i = 0; i + 1 < count; ++i)
    if (TextSizeSteps[i] == current) return TextSizeSteps[i + 1];
  return TextSizeSteps[0];
}

bool AccessibilitySettings::IsReducedMotion() { return Store().GetInt(ReducedMotionId, 0) == 1; }

void AccessibilitySettings::SetIsReducedMotion(bool on) { Store().SetInt(ReducedMotionId, on ? 1 : 0); }

void AccessibilitySettings::ApplyTextSize() { engine::ui::Canvas::SetInterfaceScale(static_cast<float>(TextSize()) / 100.0f); }

}  // namespace game::util
