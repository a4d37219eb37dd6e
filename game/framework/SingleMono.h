#pragma once
// An injected component that is also an injection source wherever it stands in the active
// scene, not only on the system object (the canvas camera holder is one). It adds nothing else.
// Only the SingleMono components that exist when the container initialises become sources.

#include "game/framework/InjectedMono.h"

namespace game::framework {

class SingleMono : public InjectedMono {
 public:
  const char* KindName() const override { return "SingleMono"; }
};

}  // namespace game::framework
