#pragma once
// ClickAnimation: squashes the winch's button while the winch is held. Each frame the button's
// vertical scale eases toward its target by min(1, ClickSpeed x frame time) of the way.

#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace game::gameplay {

class ClickAnimation : public framework::InjectedMono {
 public:
  void OnSyncStart() override;
  // The button goes to ClickDownSize (an absolute scale) / back to its own scale.
  void ClickDown();
  void ClickUp();

  float TargetScale() const { return _targetScale; }

  const char* KindName() const override { return "ClickAnimation"; }
  static void Describe(engine::data::Kind<ClickAnimation>& k);

 protected:
  void Update() override;

 private:
  float _clickUpSize = 1.0f;
  float _targetScale = 1.0f;
  bool _started = false;
};

}  // namespace game::gameplay
