/*
 * Fixes the exact results of the float, angle, text and logging helpers at the edges where similar
 * functions tend to differ: halves, negative input, range ends, NaN and infinity. Most checks are
 * tables of input and expected output, so a new case is a new row. The text checks also run under
 * another locale, and the logging checks read the messages back through a LogCapture.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/Log.h"
#include "game/util/BoolExtensionMethods.h"
#include "game/util/FloatExtensionMethods.h"
#include "game/util/FloatText.h"
#include "game/util/LogExtensions.h"
#include "game/util/MathUtils.h"
#include "game/util/SerializableUtils.h"

using namespace game::util;

namespace {

struct FloatCase {
  float in;
  float out;
};

// Takes a plain function pointer, so static functions from different classes can share it. The
// comparison allows the small rounding error of EXPECT_FLOAT_EQ.
void ExpectTable(const char* name, float (*f)(float), std::initializer_list<FloatCase> cases) {
  for (const FloatCase& c : cases) EXPECT_FLOAT_EQ(f(c.in), c.out) << name << "(" << c.in << ")";
}

}  // namespace

TEST(AngleWrapping, Tables) {
  // Both ends of the range are kept: 180 stays 180 and -180 stays -180. Full turns are removed, so
  // 725 - 720 gives 5.
  ExpectTable("Wrap180", FloatExtensionMethods::Wrap180,
              {{-190, 170}, {190, -170}, {180, 180}, {-180, -180}, {540, 180}, {725, 5}, {-725, -5}, {0, 0}});
  // The result is at least 0 and below 1: -2.5 is raised by 3 to 0.5, and 3 becomes 0.
  ExpectTable("Wrap1", FloatExtensionMethods::Wrap1, {{-0.25f, 0.75f}, {1.25f, 0.25f}, {0.5f, 0.5f}, {-2.5f, 0.5f}, {3, 0}});
  // Unlike Wrap180, this brings down only large positive angles: 270 becomes -90, but -270 is left
  // alone.
  ExpectTable("WrapAngle", MathUtils::WrapAngle,
              {{270, -90}, {180, 180}, {540, 180}, {181, -179}, {90, 90}, {-270, -270}, {-90, -90}, {720, 0}});
  // Only negative angles change: -450 becomes 270, while 400 stays above a full turn. Note that
  // -360 gives 360, not 0.
  ExpectTable("UnwrapAngle", MathUtils::UnwrapAngle, {{-90, 270}, {-360, 360}, {-450, 270}, {45, 45}, {0, 0}, {400, 400}});
  // The fraction is measured from the next lower whole number, so -1.25 gives -1.25 + 2 = 0.75.
  ExpectTable("GetFraction", FloatExtensionMethods::GetFraction, {{2.75f, 0.75f}, {-1.25f, 0.75f}, {3, 0}});
}

// A half goes to the even neighbour, so 1.5 and 2.5 both give 2. Values too large for an int stop
// at its limits, and NaN gives 0.
TEST(FloatExtensions, RoundToIntHalvesToEven) {
  struct Case {
    float in;
    int out;
  };
  for (const Case& c : {Case{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2}, {-2.5f, -2},
                        {2.4f, 2}, {2.6f, 3}, {-2.6f, -3}, {1e10f, std::numeric_limits<int>::max()},
                        {-1e10f, std::numeric_limits<int>::min()}, {std::nanf(""), 0}})
    EXPECT_EQ(FloatExtensionMethods::RoundToInt(c.in), c.out) << c.in;
}

TEST(FloatExtensions, ClampAbsAndZeroTests) {
  EXPECT_EQ(FloatExtensionMethods::Clamp(5, 0, 2), 2);
  EXPECT_EQ(FloatExtensionMethods::Clamp(-5, 0, 2), 0);
  EXPECT_EQ(FloatExtensionMethods::Clamp(1.5f, 0, 2), 1.5f);
  EXPECT_EQ(FloatExtensionMethods::Clamp01(1.2f), 1.0f);
  EXPECT_EQ(FloatExtensionMethods::Clamp01(-0.2f), 0.0f);
  EXPECT_EQ(FloatExtensionMethods::Abs(-3.5f), 3.5f);

  const float tiny = std::numeric_limits<float>::min();  // small, but far above the smallest positive float
  EXPECT_TRUE(FloatExtensionMethods::IsEqualToZero(0.0f));
  EXPECT_TRUE(FloatExtensionMethods::IsEqualToZero(-0.0f));
  // There is no tolerance: even the smallest normal float is not taken as zero, while negative
  // zero is.
  EXPECT_FALSE(FloatExtensionMethods::IsEqualToZero(tiny));
  EXPECT_FALSE(FloatExtensionMethods::IsEqualToZero(-1e-30f));
  EXPECT_TRUE(FloatExtensionMethods::NotEqualToZero(tiny));
  EXPECT_FALSE(FloatExtensionMethods::NotEqualToZero(0.0f));

  EXPECT_TRUE(BoolExtensionMethods::Invert(false));
  EXPECT_EQ(BoolExtensionMethods::ToInt(true), 1);
  EXPECT_EQ(BoolExtensionMethods::ToInt(false), 0);
}

TEST(FloatText, ShortestRoundTripWhateverTheLocale) {
  // A locale with a decimal comma, when the machine has one, must not change the texts.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // When the locale is not installed, setlocale returns null and changes nothing, so the test
  // still runs in the current one. The old name was copied into a string first, because a later
  // call may overwrite the buffer it came from.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  struct Case {
    float in;
    const char* out;
  };
  for (const Case& c : {Case{0.5f, "0.5"}, {1.0f, "1"}, {-2.25f, "-2.25"}, {0.1f, "0.1"}, {1e20f, "1E+20"},
                        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
                        {-std::numeric_limits<float>::infinity(), "-Infinity"}})
    EXPECT_EQ(FloatText::Format(c.in), c.out);
  const float third = 1.0f / 3.0f;
  const std::string thirdText = FloatText::Format(third);
  // Restored before std::stof, which follows the C locale, and so that later tests are not
  // affected.
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(std::stof(thirdText), third);  // read back where a point is the decimal mark
}

TEST(SerializableRecords, TextFormsAndConversions) {
  SerializableUtils::SerializableVector3 v = glm::vec3(0.5f, 1.0f, -2.25f);
  EXPECT_EQ(v.ToString(), "[0.5, 1, -2.25]");
  const glm::vec3 back = v;
  // The chosen numbers are exact in binary, so plain equality can be used.
  EXPECT_EQ(back, glm::vec3(0.5f, 1.0f, -2.25f));

  // Distinct components catch a mixed-up order (glm stores w first in its constructor).
  const glm::quat q(0.4f, 0.1f, 0.2f, 0.3f);  // w, x, y, z
  SerializableUtils::SerializableQuaternion s = q;
  EXPECT_EQ(s.x, 0.1f);
  EXPECT_EQ(s.w, 0.4f);
  EXPECT_EQ(s.ToString(), "[0.1, 0.2, 0.3, 0.4]");
  const glm::quat qBack = s;
  EXPECT_EQ(qBack, q);
}

TEST(LogExtensions, LogsAndPassesValuesOn) {
  // The capture must exist before the first message is logged.
  engine::LogCapture log;
  EXPECT_EQ(LogExtensions::Log(42), 42);
  EXPECT_EQ(LogExtensions::Log(glm::vec3(1, 0.5f, -2)), glm::vec3(1, 0.5f, -2));
  LogExtensions::Log(std::string("winch ready"));
  LogExtensions::Log(SerializableUtils::SerializableVector3(1, 2, 3));
  // A glm vector is logged in round brackets and the serializable one in square brackets.
  EXPECT_EQ(log.Messages(engine::LogLevel::Info),
            (std::vector<std::string>{"42", "(1, 0.5, -2)", "winch ready", "[1, 2, 3]"}));
}

TEST(LogExtensions, ConditionalCalls) {
  int calls = 0;
  auto count = [&] { ++calls; };
  EXPECT_TRUE(LogExtensions::If(true, count));
  EXPECT_FALSE(LogExtensions::If(false, count));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(LogExtensions::Else(false, count));
  // Else is the mirror of If: it runs the callback on false, and both return the condition they
  // were given. The count of 2 therefore comes from one call of each.
  EXPECT_TRUE(LogExtensions::Else(true, count));
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(LogExtensions::If(true, nullptr));  // no callback is fine

  const glm::vec3 v(3, 4, 0);  // length 5
  // With a callback the vector itself is returned; without one, as in the last two checks, the
  // result of the test is returned. The condition is that the length is at most the given
  // distance, so 5 passes at 5.0 and fails at 4.9.
  EXPECT_EQ(LogExtensions::IfMagnitude(v, 5.0f, count), v);
  EXPECT_EQ(calls, 3);  // a distance equal to the length counts
  LogExtensions::IfMagnitude(v, 4.9f, count);
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(LogExtensions::IfMagnitude(v, 5.0f));
  EXPECT_FALSE(LogExtensions::IfMagnitude(v, 4.9f));
}
