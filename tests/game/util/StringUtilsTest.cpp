/*
 * Pins the exact texts that money and duration formatting produce, as tables of inputs with their
 * expected strings. The money tables walk across the points where the layout changes: the sign's
 * place, the unit letter, and cut digits against rounded ones. The duration tables feed the same
 * seconds through several formatters, so their shared rules on rounding, dropped days and negative
 * parts show side by side. The last test changes the process's locale and must put it back, since
 * tests run in the same process share it.
 */
#include "game/util/StringUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <limits>

namespace game::util {
namespace {

TEST(StringUtils, ToKMBOfIntegers) {
  struct Case {
    std::int32_t n;
    const char* text;
  };
  // Below a billion digits are cut, not rounded: 123456789 reads $123,456,789 and is cut after the
  // first digit past the comma, giving $123,4M. From 1000000000 the amount is divided and rounded
  // to one decimal with halves going away from zero, so 1250000000 gives 1.3 and 1249999999 gives
  // 1.2. The minus follows the dollar sign up to -999 and precedes it from -1000.
  const Case cases[] = {
      {0, "$0"},
      {999, "$999"},
      {-999, "$-999"},
      {-5, "$-5"},
      {1000, "$1,0K"},
      {-1000, "-$1,0K"},
      {1999, "$1,9K"},
      {12345, "$12,3K"},
      {999999, "$999,9K"},
      {1000000, "$1,0M"},
      {123456789, "$123,4M"},
      {999999999, "$999,9M"},
      {1000000000, "$1.0B"},
      {1250000000, "$1.3B"},
      {1249999999, "$1.2B"},
      {2147483647, "$2.1B"},
      {-1250000000, "-$1.3B"},
      {std::numeric_limits<std::int32_t>::min(), "-$2.1B"},
  };
  for (const Case& c : cases) EXPECT_EQ(StringUtils::ToKMB(c.n), c.text) << "n = " << c.n;
}

TEST(StringUtils, ToKMBOfFloats) {
  struct Case {
    float x;
    const char* text;
  };
  // Small floats round down, not toward zero, so -3.2 becomes -4. Above the M row a new unit
  // starts before the old one reaches a thousand: 5e11 reads 0.5T, not 500.0B. W is the last unit,
  // so its number just grows, as 3e38 shows.
  const Case cases[] = {
      {0.0f, "$0"},
      {12.7f, "$12"},
      {-3.2f, "$-4"},
      {999.0f, "$999"},
      {-999.0f, "$-999"},
      {1000.0f, "$1,0K"},
      {1999.0f, "$1,9K"},
      {1999.5f, "$2,0K"},  // the currency text rounds to whole dollars before the cut
      {12345.0f, "$12,3K"},
      {999999.0f, "$999,9K"},
      {1000000.0f, "$1,0M"},
      {123456789.0f, "$123,4M"},
      {1e9f, "$1,000,0M"},  // the B row starts above 10^9
      {2e9f, "$2.0B"},
      {1.25e9f, "$1.3B"},
      {5e10f, "$50.0B"},
      {5e11f, "$0.5T"},
      {2.5e12f, "$2.5T"},
      {5e14f, "$0.5Q"},
      {5e17f, "$0.5P"},
      {5e20f, "$0.5A"},
      {5e23f, "$0.5L"},
      {5e26f, "$0.5Z"},
      {5e29f, "$0.5Y"},
      {5e32f, "$0.5E"},
      {5e35f, "$0.5W"},
      {3e38f, "$300.0W"},
      {-2e9f, "-$2.0B"},
      {-5e35f, "-$0.5W"},
  };
  for (const Case& c : cases) EXPECT_EQ(StringUtils::ToKMB(c.x), c.text) << "x = " << c.x;
}

TEST(StringUtils, ToKMBOfOddFloats) {
  // NaN fails every ordered comparison, so no size row can claim it; the expected text is that of
  // zero.
  EXPECT_EQ(StringUtils::ToKMB(std::numeric_limits<float>::quiet_NaN()), "$0");
  EXPECT_EQ(StringUtils::ToKMB(std::numeric_limits<float>::infinity()), "$\xE2\x88\x9E");
  EXPECT_EQ(StringUtils::ToKMB(-std::numeric_limits<float>::infinity()), "-$\xE2\x88\x9E");
}

TEST(StringUtils, DurationTexts) {
  struct Case {
    float seconds;
    const char* oneLine;
    const char* hourMinutes;
    const char* withSeconds;
    const char* twoLines;
  };
  // Hours, minutes and seconds each carry their own sign: -90 seconds splits into -1 minute and
  // -30 seconds, while the zero hours stay unsigned. 90000 seconds are 25 hours, of which one
  // remains.
  const Case cases[] = {
      {0.0f, "00:00", "00H:00m", "00:00:00", "00 Hours \n 00 Minutes"},
      {59.0f, "00:00", "00H:00m", "00:00:59", "00 Hours \n 00 Minutes"},
      {59.9996f, "00:01", "00H:01m", "00:01:00", "00 Hours \n 01 Minutes"},  // nearest millisecond
      {3725.0f, "01:02", "01H:02m", "01:02:05", "01 Hours \n 02 Minutes"},
      {86399.0f, "23:59", "23H:59m", "23:59:59", "23 Hours \n 59 Minutes"},
      {90000.0f, "01:00", "01H:00m", "01:00:00", "01 Hours \n 00 Minutes"},  // whole days dropped
      {-90.0f, "00:-01", "00H:-01m", "00:-01:-30", "00 Hours \n -01 Minutes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(StringUtils::ToDateFromSecondsOneLine(c.seconds), c.oneLine);
    EXPECT_EQ(StringUtils::ToDateHourMinutes_Format1(c.seconds), c.hourMinutes);
    EXPECT_EQ(StringUtils::ToDateFromSecondsOneLineWithSeconds(c.seconds), c.withSeconds);
    EXPECT_EQ(StringUtils::ToDateFromSecondsTwoLines(c.seconds), c.twoLines);
  }
}

TEST(StringUtils, TotalMinutesInWords) {
  struct Case {
    float seconds;
    const char* text;
  };
  // Anything above zero and under a minute reads "1 minute"; from 60 seconds on the quotient is
  // printed with the plural, even for exactly 1.
  const Case cases[] = {
      {0.0f, "0 minutes"},     {0.001f, "1 minute"}, {30.0f, "1 minute"},     {59.999f, "1 minute"},
      {60.0f, "1 minutes"},    {90.0f, "1.5 minutes"}, {100.0f, "1.6666666666666667 minutes"},
      {7200.0f, "120 minutes"}, {-30.0f, "-0.5 minutes"}, {1e12f, "15372286728.091282 minutes"}  // capped,
  };
  for (const Case& c : cases) EXPECT_EQ(StringUtils::ToDateMinutes_Format1(c.seconds), c.text) << c.seconds;
}

TEST(StringUtils, MoneyStaysUsEnglishWhileDurationsFollowThePlayersLocale) {
  // Installed by the project's dependency script; the texts are tried under it, not skipped.
  const char* before = std::getenv("LC_ALL");
  // Copied because a later setenv may invalidate the pointer getenv returned.
  const std::string saved = before ? before : "";
  struct Case {
    const char* locale;
    const char* minutes;
  };
  for (const Case& c : {Case{"de_DE.UTF-8", "1,5 minutes"}, Case{"C", "1.5 minutes"}}) {
    // LC_ALL outranks LANG and the other LC_ variables, so setting it alone decides the locale.
    setenv("LC_ALL", c.locale, 1);
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << c.locale << " is not installed (scripts/install-deps.sh makes it)";
    EXPECT_EQ(StringUtils::ToDateMinutes_Format1(90.0f), c.minutes) << c.locale;
    EXPECT_EQ(StringUtils::ToDateMinutes_Format1(120.0f), "2 minutes") << c.locale;
    EXPECT_EQ(StringUtils::ToKMB(1250000000), "$1.3B") << c.locale;
    EXPECT_EQ(StringUtils::ToKMB(12345), "$12,3K") << c.locale;
    EXPECT_EQ(StringUtils::ToKMB(2.5e12f), "$2.5T") << c.locale;
  }
  // A variable that was unset at the start is removed again, not left behind as an empty one.
  if (before) setenv("LC_ALL", saved.c_str(), 1);
  else unsetenv("LC_ALL");
  // Restoring the variable does not change the locale already active in the process, so that is
  // reset separately.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace game::util
