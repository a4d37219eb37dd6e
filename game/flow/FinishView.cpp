/*
 * Opens an end-of-level screen, fills its labels and runs its press actions. OnSyncStart hides
 * _view and ties the collect button to OnCollect, which walks _onPress and invokes each entry.
 * Entries read from scene data and those added by AddOnPress share that one list, so an added
 * action runs after the ones already there.
 */
#include "game/flow/FinishView.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/flow/FinishLevelHandler.h"
#include "game/flow/LevelStars.h"
#include "game/flow/SceneProgression.h"
#include "game/framework/InjectionTable.h"
#include "game/util/StringUtils.h"

namespace game::flow {

void FinishPress::Describe(engine::data::Fields<FinishPress>& f) {
  f.Field("Target", &FinishPress::Target);
  f.Field("Method", &FinishPress::Method);
}

void FinishPress::Invoke() const {
  // An action added in code takes precedence: Target and Method are not looked at when Call is
  // set.
  if (Call) {
    Call();
    return;
  }
  FinishLevelHandler* target = Target.Get();
  // A null target makes the action do nothing, without a log line.
  if (!target) return;
  switch (Method) {
    case FinishMethod::OnPressNext: target->OnPressNext(); break;
    case FinishMethod::OnPressReplay: target->OnPressReplay(); break;
  }
}

void FinishView::Describe(engine::data::Kind<FinishView>& k) {
  k.Field("_earn", &FinishView::_earn);
  k.Field("_earnText", &FinishView::_earnText);
  k.Field("_levelText", &FinishView::_levelText);
  k.Field("_view", &FinishView::_view);
  k.Field("_onPress", &FinishView::_onPress);
  k.Field("_collectButton", &FinishView::_collectButton);
  k.Field("_stars", &FinishView::_stars);
  (void)framework::Injection(k);
}

void FinishView::OnSyncStart() {
  if (_view) _view->SetActive(false);
  if (_collectButton) {
    // The listener holds a Ref and tests it at each press, so it does not rely on a bare this
    // pointer.
    engine::Ref<FinishView> self(this);
    _collectButton->AddListener([self] {
      if (self) self->OnCollect();
    });
  }
}

// Reads the state off _view itself, so there is no flag to keep in step; without a _view the
// screen counts as not shown.
bool FinishView::IsShown() const { return _view && _view->ActiveSelf(); }

void FinishView::Show(bool showEarn, int amountEarn) {
  // The level plays on behind the screen (the closing turn, the confetti, a falling body); the
  // input reader stopped with the finish, and the screen takes the pointer first.
  if (_view) _view->SetActive(true);
  if (_earn) _earn->SetActive(showEarn);
  if (_earnText) _earnText->SetText(util::StringUtils::ToKMB(static_cast<std::int32_t>(amountEarn)));
  if (_levelText && SceneProgression) _levelText->SetText("Level " + std::to_string(SceneProgression->LevelPlayed()));
}

void FinishView::ShowStars(int stars) {
  if (!_stars) return;
  _stars->GetSceneObject().SetActive(stars > 0);
  _stars->SetText(LevelStars::Text(stars));
}

void FinishView::OnCollect() {
  // A press action may load a scene; the list is copied so nothing changes under the walk.
  const std::vector<FinishPress> actions = _onPress;
  for (const FinishPress& action : actions) {
    // The try sits inside the loop, so an action that throws a std::exception is logged and the
    // next ones still run.
    try {
      action.Invoke();
    } catch (const std::exception& e) {
      engine::Log::Exception(e);
    }
  }
}

void FinishView::AddOnPress(std::function<void()> action) {
  FinishPress press;
  press.Call = std::move(action);
  _onPress.push_back(std::move(press));
}

}  // namespace game::flow
