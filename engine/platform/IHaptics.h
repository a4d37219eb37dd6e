#pragma once
// The device's haptics: one light-impact pulse.

namespace engine::platform {

class IHaptics {
 public:
  virtual ~IHaptics() = default;
  virtual void LightImpact() = 0;
};

}  // namespace engine::platform
