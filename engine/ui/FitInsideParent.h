#pragma once
// Shrinks a user-interface element (and everything below it) evenly when it is larger than its
// parent's rectangle less a margin, and leaves it at its own size when it fits. A card or a
// title authored for the reference screen then stays whole on a narrow screen or at a large
// interface size (Canvas::InterfaceScale), instead of running off the screen's edges. Only the
// element's scale is touched: its anchors, size and position stay as authored. Beside a
// LandscapeRect, the landscape set's scale is where the fit starts.

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/data/Registry.h"

namespace engine::ui {

class FitInsideParent : public Component {
 public:
  float margin = 20.0f;  // authored: canvas units kept free on every side

  // The scale that fits a `size` element into `room` (1 when it fits already).
  static float FitScale(glm::vec2 size, glm::vec2 room);
  // Sets the scale for the current layout.
  void Fit();

  static void Describe(data::Kind<FitInsideParent>& k);
  const char* KindName() const override { return "FitInsideParent"; }

 protected:
  void Start() override { Fit(); }
  void LateUpdate() override { Fit(); }
};

}  // namespace engine::ui
