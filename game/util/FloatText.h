#pragma once
// Numbers in the texts the utility helpers write (record text forms, log lines): the shortest
// form that reads back as the same float ("0.5", "1", "-2.25", "1E+20"), with a decimal point
// whatever the machine's locale, "NaN", "Infinity" and "-Infinity" for the special values.

#include <string>

namespace game::util {

class FloatText {
 public:
  static std::string Format(float value);
};

}  // namespace game::util
