#include "game/util/StringUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <string_view>
#include <system_error>

namespace game::util {

namespace {

// The decimal mark of the player's own locale (LC_ALL, LC_NUMERIC or LANG), read at each call
// without touching the process's global locale; a point when the environment names no locale
// that is installed.
char PlayersDecimalMark() {
  try {
    return std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
  } catch (const std::exception&) {
    return '.';
  }
}

// A non-negative decimal number held as its digits: value = digits * 10^-fractionDigits.
struct DecimalDigits {
  std::string digits;  // no sign, at least one digit
  int fractionDigits = 0;
};

// Exact decimal digits of a non-negative whole number stored in a double.
DecimalDigits WholeDigits(double whole) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::fixed, 0);
  return {std::string(buffer, result.ptr), 0};
}

// `count` copies of `c` followed by `text`.
std::string Prefixed(std::size_t count, char c, std::string_view text) {
  std::string out(count, c);
  out.append(text);
  return out;
}

// Divides by 10^(3 * thousands) and rounds to `decimals` places, halves away from zero.
DecimalDigits ScaleAndRound(DecimalDigits value, int thousands, int decimals) {
  value.fractionDigits += 3 * thousands;
  if (value.fractionDigits > decimals) {
    const int drop = value.fractionDigits - decimals;
    // Make sure there is a digit left of the rounding point.
    if (static_cast<int>(value.digits.size()) <= drop) {
      value.digits = Prefixed(static_cast<std::size_t>(drop + 1 - static_cast<int>(value.digits.size())), '0', value.digits);
    }
    const bool roundUp = value.digits[value.digits.size() - static_cast<std::size_t>(drop)] >= '5';
    value.digits.erase(value.digits.size() - static_cast<std::size_t>(drop));
    value.fractionDigits = decimals;
    if (roundUp) {
      int i = static_cast<int>(value.digits.size()) - 1;
      while (i >= 0 && value.digits[static_cast<std::size_t>(i)] == '9') value.digits[static_cast<std::size_t>(i--)] = '0';
      if (i < 0) {
        value.digits = Prefixed(1, '1', value.digits);
      } else {
        ++value.digits[static_cast<std::size_t>(i)];
      }
    }
  }
  while (value.fractionDigits < decimals) {
    value.digits.push_back('0');
    ++value.fractionDigits;
  }
  return value;
}

// "$<whole>.<decimal><letter>" with a leading minus for negative amounts; no group separators.
std::string ScaledText(bool negative, DecimalDigits magnitude, int thousands, char letter) {
  DecimalDigits v = ScaleAndRound(std::move(magnitude), thousands, 1);
  std::string whole = v.digits.substr(0, v.digits.size() - 1);
  const std::size_t firstNonZero = whole.find_first_not_of('0');
  whole = firstNonZero == std::string::npos ? "0" : whole.substr(firstNonZero);
  std::string text = negative ? "-$" : "$";
  text += whole;
  text += '.';
  text += v.digits.back();
  text += letter;
  return text;
}

// Digits with a comma between every group of three.
std::string Grouped(std::string_view digits) {
  std::string text;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// Whole-dollar currency text: "$12,345", negative "-$12,345".
std::string CurrencyText(bool negative, std::string_view digits) {
  std::string text = negative ? "-$" : "$";
  text += Grouped(digits);
  return text;
}

// The currency text with its last `cut` characters removed and the letter appended.
std::string CutCurrency(bool negative, std::string_view digits, std::size_t cut, char letter) {
  const std::string text = CurrencyText(negative, digits);
  std::string out(std::string_view(text).substr(0, text.size() > cut ? text.size() - cut : 0));
  out.push_back(letter);
  return out;
}

std::string Plain(std::int64_t n) {
  std::string text("$");
  text += std::to_string(n);
  return text;
}

// Ticks of 100 ns, like the game's stored moments.
constexpr std::int64_t TicksPerMillisecond = 10000;
constexpr std::int64_t TicksPerSecond = 1000 * TicksPerMillisecond;
constexpr std::int64_t TicksPerMinute = 60 * TicksPerSecond;
constexpr std::int64_t TicksPerHour = 60 * TicksPerMinute;

std::int64_t DurationTicks(float seconds) {
  const double s = static_cast<double>(seconds);
  if (std::isnan(s)) return 0;
  const double limitMs = static_cast<double>(std::numeric_limits<std::int64_t>::max() / TicksPerMillisecond);
  double ms = s * 1000.0 + (s >= 0 ? 0.5 : -0.5);
  if (ms >= limitMs) ms = limitMs;
  if (ms <= -limitMs) ms = -limitMs;
  return static_cast<std::int64_t>(ms) * TicksPerMillisecond;
}

struct Clock {
  std::int64_t hours;
  std::int64_t minutes;
  std::int64_t seconds;
};

Clock ClockOf(float seconds) {
  const std::int64_t ticks = DurationTicks(seconds);
  return {(ticks / TicksPerHour) % 24, (ticks / TicksPerMinute) % 60, (ticks / TicksPerSecond) % 60};
}

// At least two digits, "-" in front of a negative number: 5 → "05", -1 → "-01".
std::string TwoDigits(std::int64_t n) {
  const std::string digits = std::to_string(n < 0 ? -n : n);
  return Prefixed((n < 0 ? 1 : 0), '-', Prefixed(digits.size() < 2 ? 1 : 0, '0', digits));
}

}  // namespace

std::string StringUtils::ToKMB(std::int32_t n) {
  const bool negative = n < 0;
  const std::int64_t wide = n;
  const std::string digits = std::to_string(negative ? -wide : wide);
  if (n < -999999999 || n > 999999999) return ScaledText(negative, {digits, 0}, 3, 'B');
  if (n < -999999 || n > 999999) return CutCurrency(negative, digits, 6, 'M');
  if (n < -999 || n > 999) return CutCurrency(negative, digits, 2, 'K');
  return Plain(n);
}

std::string StringUtils::ToKMB(float x) {
  if (std::isnan(x)) return "$0";
  if (std::isinf(x)) return x > 0 ? "$\xE2\x88\x9E" : "-$\xE2\x88\x9E";
  struct Row {
    float bound;
    int thousands;
    char letter;
  };
  static constexpr Row scaledRows[] = {
      {1e35f, 12, 'W'}, {1e32f, 11, 'E'}, {1e29f, 10, 'Y'}, {1e26f, 9, 'Z'}, {1e23f, 8, 'L'},
      {1e20f, 7, 'A'},  {1e17f, 6, 'P'},  {1e14f, 5, 'Q'},  {1e11f, 4, 'T'}, {1e9f, 3, 'B'},
  };
  const bool negative = x < 0;
  const double magnitude = std::fabs(static_cast<double>(x));
  for (const Row& row : scaledRows) {
    if (x > row.bound || x < -row.bound) {
      // Floats this large are whole numbers, so their digits are exact.
      return ScaledText(negative, WholeDigits(magnitude), row.thousands, row.letter);
    }
  }
  if (x > 999999.0f || x < -999999.0f || x > 999.0f || x < -999.0f) {
    const double rounded = std::floor(magnitude + 0.5);  // halves away from zero
    const std::string digits = WholeDigits(rounded).digits;
    const bool millions = x > 999999.0f || x < -999999.0f;
    return CutCurrency(negative && rounded != 0, digits, millions ? 6 : 2, millions ? 'M' : 'K');
  }
  return Plain(static_cast<std::int64_t>(std::floor(static_cast<double>(x))));
}

std::string StringUtils::ToDateFromSecondsOneLine(float seconds) {
  const Clock c = ClockOf(seconds);
  return TwoDigits(c.hours) + ":" + TwoDigits(c.minutes);
}

std::string StringUtils::ToDateHourMinutes_Format1(float seconds) {
  const Clock c = ClockOf(seconds);
  return TwoDigits(c.hours) + "H:" + TwoDigits(c.minutes) + "m";
}

std::string StringUtils::ToDateMinutes_Format1(float seconds) {
  const double totalMinutes = static_cast<double>(DurationTicks(seconds)) / static_cast<double>(TicksPerMinute);
  if (totalMinutes > 0 && totalMinutes < 1) return "1 minute";
  // Shortest text that reads back as the same number, in plain positional notation.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, totalMinutes, std::chars_format::fixed);
  std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
  if (text == "-0") text = "0";
  // Durations follow the player's locale, unlike the money labels.
  if (const char mark = PlayersDecimalMark(); mark != '.') std::replace(text.begin(), text.end(), '.', mark);
  return text + " minutes";
}

std::string StringUtils::ToDateFromSecondsOneLineWithSeconds(float seconds) {
  const Clock c = ClockOf(seconds);
  return TwoDigits(c.hours) + ":" + TwoDigits(c.minutes) + ":" + TwoDigits(c.seconds);
}

std::string StringUtils::ToDateFromSecondsTwoLines(float seconds) {
  const Clock c = ClockOf(seconds);
  return TwoDigits(c.hours) + " Hours \n " + TwoDigits(c.minutes) + " Minutes";
}

}  // namespace game::util
