/*
 * Opens an enlarged copy of the small pose card and closes it again. OnSyncStart hides the view
 * and connects the two buttons, Open shows the view and then fits the panel to it, and the view's
 * active state is the only record of being open.
 */
#include "game/level/TargetCard.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"

namespace game::level {

void TargetCard::Describe(engine::data::Kind<TargetCard>& k) {
  k.Field("Fill", &TargetCard::Fill).Range(0.2f, 1.0f);
  k.Field("_card", &TargetCard::_card);
  k.Field("_cardPicture", &TargetCard::_cardPicture);
  k.Field("_view", &TargetCard::_view);
  k.Field("_panel", &TargetCard::_panel);
  k.Field("_picture", &TargetCard::_picture);
  (void)framework::Injection(k);
}

void TargetCard::OnSyncStart() {
  if (_view) _view->SetActive(false);
  SignalBus->Sub<&TargetCard::OnFinish>(this);
  // The listeners capture this reference and test it before each call, so a press does nothing
  // once it is empty.
  engine::Ref<TargetCard> self(this);
  if (_card)
    _card->AddListener([self] {
      if (self) self->Open();
    });
  if (_view)
    if (auto* close = _view->GetComponent<engine::ui::Button>())
      close->AddListener([self] {
        if (self) self->Close();
      });
}

bool TargetCard::IsOpen() const { return _view && _view->ActiveSelf(); }

void TargetCard::Open() {
  if (!_view || IsOpen()) return;
  // Fetched at each opening, so the large picture shows whatever texture the small card has at
  // that moment.
  if (_picture && _cardPicture) _picture->SetTexture(_cardPicture->Texture());
  _view->SetActive(true);
  auto* screen = _view->GetComponent<engine::ui::RectTransform>();
  if (!_panel || !screen || !_cardPicture) return;
  // The open card keeps the small card's shape, as large as the screen lets it be.
  auto* small = _cardPicture->GetSceneObject().Parent() ? _cardPicture->GetSceneObject().Parent()->GetComponent<engine::ui::RectTransform>()
                                                          : nullptr;
  // The layout is brought up to date before Size is read, as the view has only just been
  // activated.
  screen->UpdateLayout();
  const glm::vec2 room = screen->Size() * Fill;
  const glm::vec2 shape = small ? small->Size() : _panel->Size();
  // Guards the divisions below; the view stays open with the panel as it was.
  if (shape.x <= 0 || shape.y <= 0) return;
  // The smaller ratio keeps both sides inside. Room of 900 by 1800 and a shape of 300 by 400 give
  // 3 and 4.5, so the card is scaled by 3 to 900 by 1200.
  const float k = std::min(room.x / shape.x, room.y / shape.y);
  // Everything on the card grows with it: the panel is the small card's layout, scaled.
  _panel->sizeDelta = shape;
  _panel->GetTransform().SetLocalScale(glm::vec3(k, k, 1.0f));
  _panel->SetLayoutDirty();
}

void TargetCard::Close() {
  if (_view) _view->SetActive(false);
}

void TargetCard::OnFinish(const framework::FinishSignal&) { Close(); }

}  // namespace game::level
