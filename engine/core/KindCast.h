#pragma once
// Component type tests without string compares. Each C++ component class T has a small table,
// keyed by the dynamic type of the components it was asked about, that remembers whether such a
// component is a T and at which offset its T part lies. The first question about a dynamic type
// takes one dynamic_cast; every later one is a pointer lookup. A component's complete type fixes
// its layout, so the offset found once holds for every component of that type.
//
// Main thread of each engine: the tables are per thread.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace engine {

class Component;

namespace detail {

struct KindCastTable {
  static constexpr size_t kSlots = 128;  // a power of two; far more dynamic types than a game has
  static constexpr std::ptrdiff_t kNotA = PTRDIFF_MIN;
  const std::type_info* keys[kSlots] = {};
  std::ptrdiff_t offsets[kSlots] = {};
};

inline size_t KindSlot(const std::type_info* t) {
  // Widened first: on a 32-bit target (the browser build) a pointer is 32 bits, and the shift
  // below would be past its width.
  std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(t));
  h ^= h >> 17;
  h *= 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h >> 57) & (KindCastTable::kSlots - 1);
}

}  // namespace detail

// The component as a T (T or a class derived from it), or nullptr.
template <class T, class C>
T* KindCast(C* component) {
  if (!component) return nullptr;
  thread_local detail::KindCastTable table;
  const std::type_info* type = &typeid(*component);
  size_t slot = detail::KindSlot(type);
  for (size_t probe = 0; probe < detail::KindCastTable::kSlots; ++probe) {
    size_t i = (slot + probe) & (detail::KindCastTable::kSlots - 1);
    if (table.keys[i] == type) {
      std::ptrdiff_t off = table.offsets[i];
      if (off == detail::KindCastTable::kNotA) return nullptr;
      return reinterpret_cast<T*>(reinterpret_cast<char*>(const_cast<std::remove_const_t<C>*>(component)) + off);
    }
    if (!table.keys[i]) {
      T* t = dynamic_cast<T*>(const_cast<std::remove_const_t<C>*>(component));
      table.keys[i] = type;
      table.offsets[i] = t ? reinterpret_cast<char*>(t) -
                                 reinterpret_cast<char*>(const_cast<std::remove_const_t<C>*>(component))
                           : detail::KindCastTable::kNotA;
      return t;
    }
  }
  return dynamic_cast<T*>(const_cast<std::remove_const_t<C>*>(component));  // table full
}

}  // namespace engine
