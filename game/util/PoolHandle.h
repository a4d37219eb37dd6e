#pragma once
// How a pool holds what is parked in it. Engine objects (components, scene objects) are held by
// weak handles, so one destroyed while parked drops out instead of being handed out dead; any
// other IPoolObject is held by pointer and its owner keeps it alive while it is parked.

#include <type_traits>

#include "engine/core/Ref.h"

namespace game::util {

template <class T, bool IsEngineObject = std::is_base_of_v<engine::Object, T>>
struct PoolHandle {
  T* ptr = nullptr;
  PoolHandle(T* p) : ptr(p) {}  // NOLINT(google-explicit-constructor): parked as it is handed in
  T* Get() const { return ptr; }
  bool Alive() const { return ptr != nullptr; }
};

template <class T>
struct PoolHandle<T, true> {
  engine::Ref<T> ref;
  PoolHandle(T* p) : ref(p) {}  // NOLINT(google-explicit-constructor)
  T* Get() const { return ref.Get(); }
  bool Alive() const { return static_cast<bool>(ref); }
};

}  // namespace game::util
