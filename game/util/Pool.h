#pragma once
// A process-wide pool per element type: objects handed in are handed out again in the order
// they went in. Any IPoolObject pools; engine objects are kept by weak handles, so one destroyed
// while parked (for example with its scene) simply drops out of the pool instead of being handed
// out dead (PoolHandle.h).
// Main thread only, like everything that touches scene objects.

#include <functional>
#include <type_traits>
#include <vector>

#include "engine/core/Ref.h"
#include "game/util/PoolHandle.h"
#include "game/util/IPoolObject.h"

namespace game::util {

template <class T>
class Pool {
  static_assert(std::is_base_of_v<IPoolObject, T>, "Pool elements implement IPoolObject");

 public:
  // The longest-pooled object, after its OnExitPool; when the pool is empty, what `onMissing`
  // makes, without OnExitPool.
  static T* GetFromPool(const std::function<T*()>& onMissing) {
    DropDestroyed();
    if (_pool.empty()) return onMissing();
    T* obj = _pool.front().Get();
    _pool.erase(_pool.begin());
    obj->OnExitPool();
    return obj;
  }

  // Calls OnEnterPool, then parks the object unless it is already parked.
  static void SetInPool(T* obj) {
    obj->OnEnterPool();
    for (const PoolHandle<T>& parked : _pool) {
      if (parked.Get() == obj) return;
    }
    _pool.emplace_back(obj);
  }

  // Empties the pool without calling anything on the objects.
  static void ForceClearAll() { _pool.clear(); }

  // Parked objects still alive.
  static std::size_t Count() {
    DropDestroyed();
    return _pool.size();
  }

 private:
  static void DropDestroyed() {
    std::erase_if(_pool, [](const PoolHandle<T>& r) { return !r.Alive(); });
  }

  static inline std::vector<PoolHandle<T>> _pool;
};

}  // namespace game::util
