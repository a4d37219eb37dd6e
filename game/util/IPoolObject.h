#pragma once
// An object that can be parked in a Pool or PoolWithSO and handed out again.

namespace game::util {

class IPoolObject {
 public:
  virtual ~IPoolObject() = default;
  // Handed back to the pool (typically: deactivate its scene object).
  virtual void OnEnterPool() = 0;
  // Taken out of the pool for reuse.
  virtual void OnExitPool() = 0;
};

}  // namespace game::util
