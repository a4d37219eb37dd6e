#pragma once
// Marker base of every signal record the bus carries. A signal's type is its channel; the bus
// accepts only types derived from ISignal.

#include <type_traits>

namespace game::framework {

struct ISignal {};

template <class T>
inline constexpr bool IsSignal = std::is_base_of_v<ISignal, T> && std::is_class_v<T>;

}  // namespace game::framework
