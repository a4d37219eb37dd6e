#pragma once
// Stored moments of the time services: signed 64-bit counts of 100-nanosecond ticks since
// midnight at the start of 1 January of year 1, read from the local wall clock.

#include <time.h>

#include <chrono>
#include <cstdint>

namespace game::framework {

struct TimeServiceClock {
  static constexpr std::int64_t TicksPerSecond = 10'000'000;
  static constexpr std::int64_t TicksPerDay = 86'400 * TicksPerSecond;
  // Ticks from 1 January of year 1 to 1 January 1970.
  static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

  // Now, on the local wall clock (the machine's time zone and daylight saving applied).
  static std::int64_t LocalNowTicks() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t unixTicks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(sinceEpoch).count();
    const time_t seconds = static_cast<time_t>(unixTicks / TicksPerSecond);
    struct tm local {};
    std::int64_t offsetSeconds = 0;
    if (localtime_r(&seconds, &local) != nullptr) offsetSeconds = local.tm_gmtoff;
    return UnixEpochTicks + unixTicks + offsetSeconds * TicksPerSecond;
  }
};

}  // namespace game::framework
