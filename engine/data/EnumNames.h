#pragma once
// Names of an enum's values for authored data, declared right beside the enum:
//   enum class Side { Left, Right };
//   RP_ENUM_NAMES(Side, "Left", "Right")
// Keep the names in the enum's own header: every file that reads the enum from JSON must see
// the same names, or files would disagree on how the enum is read.

#include <string>
#include <vector>

#define RP_ENUM_NAMES(Enum, ...)                              \
  inline const std::vector<std::string>& EnumNamesOf(Enum) {  \
    static const std::vector<std::string> names{__VA_ARGS__}; \
    return names;                                             \
  }
