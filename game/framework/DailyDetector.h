#pragma once
// Counts the days since a moment kept in the save store under its key: whole days, rounded to
// the nearest (halves to the even neighbour), so 36 hours read as 2 and 12 hours as 0.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "game/framework/TimeServiceClock.h"
#include "game/persistence/SavableAPI.h"

namespace game::framework {

class DailyDetector {
 public:
  // The store must outlive the detector.
  DailyDetector(persistence::SavableAPI& savable, std::uint16_t saveId) : _savable(savable), _saveId(saveId) {}

  // Days from the stored moment to `now` (ticks); 0 when nothing is stored yet.
  std::int32_t GetCurrentDay(std::int64_t now) {
    const std::int64_t stored = _savable.GetLong(_saveId, now);
    const double days = (static_cast<double>(now) - static_cast<double>(stored)) /
                        static_cast<double>(TimeServiceClock::TicksPerDay);
    const double rounded = std::nearbyint(days);  // the default rounding mode: halves to even
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(rounded, lo, hi));
  }

  // Stores `now` (ticks) as the moment to count from.
  void SetCurrentDay(std::int64_t now) { _savable.SaveLong(_saveId, now); }

 private:
  persistence::SavableAPI& _savable;
  std::uint16_t _saveId;
};

}  // namespace game::framework
