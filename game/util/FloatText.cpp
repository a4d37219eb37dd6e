#include "game/util/FloatText.h"

#include <charconv>
#include <cmath>

namespace game::util {

std::string FloatText::Format(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[32];
  // to_chars without a format picks the shortest text that round-trips, in the "C" locale.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  for (char& c : text)
    if (c == 'e') c = 'E';
  return text;
}

}  // namespace game::util
