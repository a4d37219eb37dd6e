#pragma once
// A process-wide pool per element type, split into sub-pools by an identifying object (in
// practice the data asset that describes the kind of object). Ids match only when they are the
// same object. Parked objects are held by weak handles, like Pool's.
// Main thread only.

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "game/util/PoolHandle.h"
#include "game/util/IPoolObject.h"

namespace game::util {

template <class Q, class T>
class PoolWithSO {
  static_assert(std::is_base_of_v<IPoolObject, T>, "PoolWithSO elements implement IPoolObject");

 public:
  struct PoolObj {
    const Q* Id = nullptr;
    std::vector<PoolHandle<T>> List;
  };

  // The longest-pooled object of this id, after its OnExitPool. When the id has no sub-pool, or
  // an empty one, `onMissing` is called to make objects and hand them in with SetInPool under
  // this id. If it leaves none, an error is logged and nullptr returned.
  static T* GetFromPool(const Q* id, const std::function<void()>& onMissing) {
    PoolObj* sub = Find(id);
    if (sub == nullptr) {
      onMissing();
      sub = Find(id);
    }
    if (sub == nullptr || sub->List.empty()) {
      onMissing();
      sub = Find(id);
    }
    if (sub == nullptr || sub->List.empty()) {
      engine::Log::Error("PoolWithSO: the refill for this id left no object in its pool, so none can be handed out");
      return nullptr;
    }
    T* obj = sub->List.front().Get();
    sub->List.erase(sub->List.begin());
    obj->OnExitPool();
    return obj;
  }

  // Calls OnEnterPool, then parks the object in the id's sub-pool unless it is already there.
  static void SetInPool(const Q* id, T* obj) {
    obj->OnEnterPool();
    PoolObj* sub = Find(id);
    if (sub == nullptr) {
      _pool.push_back(PoolObj{id, {PoolHandle<T>(obj)}});
      return;
    }
    for (const PoolHandle<T>& parked : sub->List) {
      if (parked.Get() == obj) return;
    }
    sub->List.emplace_back(obj);
  }

  // Drops every sub-pool without calling anything on the objects.
  static void ForceClearAll() { _pool.clear(); }

  // Parked objects of this id still alive.
  static std::size_t Count(const Q* id) {
    PoolObj* sub = Find(id);
    return sub == nullptr ? 0 : sub->List.size();
  }

 private:
  // The id's sub-pool, with objects destroyed while parked dropped.
  static PoolObj* Find(const Q* id) {
    for (PoolObj& sub : _pool) {
      if (sub.Id == id) {
        std::erase_if(sub.List, [](const PoolHandle<T>& r) { return !r.Alive(); });
        return &sub;
      }
    }
    return nullptr;
  }

  static inline std::vector<PoolObj> _pool;
};

}  // namespace game::util
