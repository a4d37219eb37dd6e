#pragma once
// Short texts for money amounts and durations. Numbers are formatted here digit by digit with
// the game's fixed conventions ("$", a comma between groups of three, a decimal point), so the
// labels are the same on every machine whatever locales it has installed.

#include <cstdint>
#include <string>

namespace game::util {

class StringUtils {
 public:
  // Money label: $999, $1,9K (cut, not rounded), $123,4M, $1.3B (rounded). Negative amounts:
  // "$-5" in the plain form, a leading minus ("-$1,2K", "-$1.3B") in the others.
  static std::string ToKMB(std::int32_t n);
  // Money label with letters up to W (10^36). The plain form rounds down ($12, $-4).
  // NaN reads "$0"; infinities read "$∞" and "-$∞".
  static std::string ToKMB(float x);

  // Durations are taken to the nearest millisecond, then split into hours (whole days dropped),
  // minutes and seconds. NaN counts as no time; beyond about 29 000 years the duration is capped.
  // "hh:mm".
  static std::string ToDateFromSecondsOneLine(float seconds);
  // "hhH:mmm".
  static std::string ToDateHourMinutes_Format1(float seconds);
  // "1 minute" for a total above 0 and below one minute, else "<total minutes> minutes", the
  // total written with the decimal mark of the player's locale (from the environment).
  static std::string ToDateMinutes_Format1(float seconds);
  // "hh:mm:ss".
  static std::string ToDateFromSecondsOneLineWithSeconds(float seconds);
  // "hh Hours \n mm Minutes".
  static std::string ToDateFromSecondsTwoLines(float seconds);
};

}  // namespace game::util
