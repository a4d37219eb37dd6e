/*
 * Scales a fill against a full width that is measured once and then kept.
 */
#include "game/flow/UiProgressViewBar.h"

#include <string>

#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace game::flow {

void UiProgressViewBar::Describe(engine::data::Kind<UiProgressViewBar>& k) {
  k.Field("_currentLevelText", &UiProgressViewBar::_currentLevelText);
  k.Field("_nextLevelText", &UiProgressViewBar::_nextLevelText);
  k.Field("_bar", &UiProgressViewBar::_bar);
}

void UiProgressViewBar::Awake() { Measure(); }

void UiProgressViewBar::Measure() {
  // A second measurement would take an already scaled fill for the full width. While _bar is
  // unset, _measured stays false and a later call tries again.
  if (_measured || !_bar) return;
  _measured = true;
  _totalBarLength = _bar->LocalRect().Width();
}

void UiProgressViewBar::UpdateData(const UiProgressData& data) {
  Measure();
  // A measured width of 400 at progress 0.25 gives 100.
  if (_bar) _bar->sizeDelta.x = _totalBarLength * data.ProgressProc;
  if (_currentLevelText) _currentLevelText->SetText(std::to_string(data.CurrentLevel));
  if (_nextLevelText) _nextLevelText->SetText(std::to_string(data.NextLevel));
}

}  // namespace game::flow
