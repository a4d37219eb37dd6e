/*
 * Shows and hides a tap hint in answer to two tutorial signals or a direct Show call. Each route
 * ends in StartAnimation or StopAnimation; starting shows the picture at once and leaves the
 * animator to a delayed callback from the wait system.
 */
#include "game/flow/ClickTutoralUi.h"

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/framework/WaitSystem.h"

namespace game::flow {

void ClickTutoralUi::Describe(engine::data::Kind<ClickTutoralUi>& k) {
  k.Field("_view", &ClickTutoralUi::_view);
  k.Field("_animator1", &ClickTutoralUi::_animator1);
  framework::Injection(k).In("_waitSystem", &ClickTutoralUi::_waitSystem);
}

void ClickTutoralUi::OnSyncStart() {
  // Keeps the hint hidden until a signal or Show asks for it.
  StopAnimation();
  SignalBus->Sub<&ClickTutoralUi::OnTutorialSignal>(this);
  SignalBus->Sub<&ClickTutoralUi::OnTutorialPos>(this);
}

void ClickTutoralUi::StopAnimation() {
  if (_view) _view->GetSceneObject().SetActive(false);
  if (_animator1) {
    _animator1->SetEnabled(false);
    _animator1->GetSceneObject().SetActive(false);
  }
}

void ClickTutoralUi::StartAnimation() {
  if (_view) _view->GetSceneObject().SetActive(true);
  // Drops the delay of an earlier start, so repeated starts begin the half second again instead of
  // queuing several callbacks.
  _frameTask.Stop();
  if (!_waitSystem) return;
  // The callback holds a reference to the animator rather than to this object, and checks it when
  // the delay ends.
  engine::Ref<engine::anim::Animator> animator = _animator1;
  _frameTask = _waitSystem->WaitRoutine(kAnimationDelay, [animator] {
    if (!animator) return;
    animator->GetSceneObject().SetActive(true);
    animator->SetEnabled(true);
  });
}

void ClickTutoralUi::OnTutorialSignal(const framework::ClickTutorialSignal& signal) {
  if (signal.IsActive) StartAnimation();
  else StopAnimation();
}

void ClickTutoralUi::OnTutorialPos(const framework::ClickTutorialAnchorPositionSignal& signal) {
  // The position is applied before the hint is shown, and also when the signal hides it.
  if (_view) _view->anchoredPosition = glm::vec2(signal.Position.x, signal.Position.y);
  if (signal.IsActive) StartAnimation();
  else StopAnimation();
}

void ClickTutoralUi::Show(bool value) {
  if (value) StartAnimation();
  else StopAnimation();
}

}  // namespace game::flow
