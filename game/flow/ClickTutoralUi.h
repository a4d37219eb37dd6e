#pragma once
// A reusable tap hint: a pointer picture on the interface layer, shown at a spot and, half a
// second later, playing its tap animation. Driven by ClickTutorialSignal and
// ClickTutorialAnchorPositionSignal, or by Show. A stop does not cancel a pending start of the
// animation: when the half second ends the animator comes on even though the picture is hidden.

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace engine::anim {
class Animator;
}
namespace engine::ui {
class RectTransform;
}
namespace game::framework {
class WaitSystem;
}

namespace game::flow {

class ClickTutoralUi : public framework::InjectedMono {
 public:
  static constexpr float kAnimationDelay = 0.5f;

  void OnSyncStart() override;

  void OnTutorialSignal(const framework::ClickTutorialSignal& signal);
  void OnTutorialPos(const framework::ClickTutorialAnchorPositionSignal& signal);
  void Show(bool value);
  void StartAnimation();
  void StopAnimation();

  const char* KindName() const override { return "ClickTutoralUi"; }
  static void Describe(engine::data::Kind<ClickTutoralUi>& k);

 private:
  engine::Ref<engine::ui::RectTransform> _view;
  engine::Ref<engine::anim::Animator> _animator1;
  engine::Ref<framework::WaitSystem> _waitSystem;
  engine::TaskHandle _frameTask;
};

}  // namespace game::flow
