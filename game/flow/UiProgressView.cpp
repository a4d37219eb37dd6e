/*
 * Passes one UiProgressData to both parts: IsActiveView switches the panel, and the bar is updated
 * even while the panel is hidden.
 */
#include "game/flow/UiProgressView.h"

#include "engine/core/SceneObject.h"

namespace game::flow {

void UiProgressView::Describe(engine::data::Kind<UiProgressView>& k) {
  k.Field("_panel", &UiProgressView::_panel);
  k.Field("_viewBar", &UiProgressView::_viewBar);
}

void UiProgressView::SignalOnEvent(const UiProgressData& data) {
  if (_panel) _panel->SetActive(data.IsActiveView);
  if (_viewBar) _viewBar->UpdateData(data);
}

}  // namespace game::flow
