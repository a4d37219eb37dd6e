#pragma once
// Something called once per frame by a TimeService.

namespace game::framework {

class IUpdater {
 public:
  virtual ~IUpdater() = default;
  // The frame's scaled delta time, shared along the fan-out: a change is seen by the updaters after.
  virtual void OnUpdate(float& deltaTime) = 0;
};

}  // namespace game::framework
