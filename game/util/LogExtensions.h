#pragma once
// Helpers that log or branch inside an expression: value = Compute().Log() reads
// LogExtensions::Log(Compute()), and the value goes on unchanged.

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/core/Log.h"
#include "game/util/FloatText.h"

namespace game::util {

class LogExtensions {
 public:
  // Writes the value to the log at information level and returns it.
  template <class T>
  static T Log(T value) {
    engine::Log::Info(ToText(value));
    return value;
  }

  // Calls `call` (when given) if `b`; returns `b`.
  static bool If(bool b, const std::function<void()>& call) {
    if (b && call) call();
    return b;
  }
  // Calls `call` (when given) unless `b`; returns `b`.
  static bool Else(bool b, const std::function<void()>& call) {
    if (!b && call) call();
    return b;
  }
  // Calls `call` (when given) if `dist` reaches at least the length of `v`; returns `v`.
  static glm::vec3 IfMagnitude(const glm::vec3& v, float dist, const std::function<void()>& call) {
    if (IfMagnitude(v, dist) && call) call();
    return v;
  }
  static bool IfMagnitude(const glm::vec3& v, float dist) { return dist >= glm::length(v); }

  // The text a value is logged as: numbers in their shortest form, vectors as "(x, y, z)",
  // anything else through its stream operator or its ToString().
  template <class T>
  static std::string ToText(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
      return value ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
      return FloatText::Format(static_cast<float>(value));
    } else if constexpr (std::is_arithmetic_v<T>) {
      return std::to_string(value);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<T, glm::vec2>) {
      return Join({value.x, value.y});
    } else if constexpr (std::is_same_v<T, glm::vec3>) {
      return Join({value.x, value.y, value.z});
    } else if constexpr (std::is_same_v<T, glm::vec4>) {
      return Join({value.x, value.y, value.z, value.w});
    } else if constexpr (std::is_same_v<T, glm::quat>) {
      return Join({value.x, value.y, value.z, value.w});
    } else if constexpr (requires { { value.ToString() } -> std::convertible_to<std::string>; }) {
      return value.ToString();
    } else {
      static_assert(requires(std::ostream& os) { os << value; }, "Log needs a value that can be written as text");
      std::ostringstream os;
      os << value;
      return os.str();
    }
  }

 private:
  static std::string Join(std::initializer_list<float> parts) {
    std::string text = "(";
    bool first = true;
    for (float p : parts) {
      if (!first) text += ", ";
      text += FloatText::Format(p);
      first = false;
    }
    return text + ")";
  }
};

}  // namespace game::util
