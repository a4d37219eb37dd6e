#pragma once
// The shipped haptics: every pulse becomes a line of haptics.jsonl.

#include "engine/platform/IHaptics.h"

namespace engine::platform {

class JsonlHaptics : public IHaptics {
 public:
  static constexpr const char* kFile = "haptics.jsonl";
  void LightImpact() override;
};

}  // namespace engine::platform
