#pragma once
// The install-attribution service's component, on a scene object of its own. It tells the
// current attribution service that it is alive; the service runs through it.

#include "engine/core/Component.h"

namespace engine::platform {

class AttributionHost : public Component {
 public:
  const char* KindName() const override { return "AttributionHost"; }

 protected:
  void Awake() override;
};

}  // namespace engine::platform
