#pragma once
// Type helpers for the injection tables.
//
// GetEnumeratedType<T>: the element type of an array type (T[N], std::array, std::vector);
// otherwise the first type argument of a class template (Ref<X> gives X); otherwise void.
// Injected array fields are std::vector<Ref<X>>: their element type is Ref<X>, naming kind X.

#include <array>
#include <cstddef>
#include <string>
#include <typeindex>
#include <vector>

namespace game::framework {

namespace detail {
template <class T>
struct EnumeratedType {
  using type = void;
};
template <class T, std::size_t N>
struct EnumeratedType<T[N]> {
  using type = T;
};
template <class T, std::size_t N>
struct EnumeratedType<std::array<T, N>> {
  using type = T;
};
template <class T, class A>
struct EnumeratedType<std::vector<T, A>> {
  using type = T;
};
template <template <class...> class G, class First, class... Rest>
struct EnumeratedType<G<First, Rest...>> {
  using type = First;
};

template <class T>
struct IsArrayField : std::false_type {};
template <class T, class A>
struct IsArrayField<std::vector<T, A>> : std::true_type {};
}  // namespace detail

struct TypeHelperExtensions {
  template <class T>
  using GetEnumeratedType = typename detail::EnumeratedType<T>::type;

  // Whether a field type counts as an array for the injection tags (only std::vector does).
  template <class T>
  static constexpr bool IsArray = detail::IsArrayField<T>::value;
};

// A type's name as written in code ("game::framework::FinishSignal"), for messages.
std::string ReadableTypeName(std::type_index type);

}  // namespace game::framework
