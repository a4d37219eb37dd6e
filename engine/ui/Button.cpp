/*
 * Keeps a button's pressed state, decides whether it accepts input and tints its graphic to match.
 * EventSystem::ProcessPointer drives it: a press on an interactable button calls SetPressed(true),
 * and the release calls SetPressed(false), then Click if the pointer is still over that button.
 */
#include "engine/ui/Button.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/EventSystem.h"

namespace engine::ui {

void Button::Awake() {
  EventSystem::InstallSystems();
  RefreshTint();
}

// Without this, a button disabled while held would still be tinted as pressed when enabled again.
void Button::OnDisable() { SetPressed(false); }

bool Button::IsInteractable() const {
  if (!interactable) return false;
  // The walk starts at the button's own object, so a group there counts too. Disabled groups are
  // ignored.
  for (SceneObject* o = &GetSceneObject(); o; o = o->Parent())
    for (CanvasGroup* g : o->GetComponents<CanvasGroup>())
      if (g->Enabled() && !g->interactable) return false;
  return true;
}

Graphic* Button::TargetGraphic() {
  if (targetGraphic) return targetGraphic.Get();
  return GetSceneObject().GetComponent<Graphic>();
}

void Button::SetPressed(bool pressed) {
  _pressed = pressed;
  RefreshTint();
}

void Button::RefreshTint() {
  Graphic* g = TargetGraphic();
  if (!g) return;
  // Disabled wins over pressed.
  g->SetTint(!IsInteractable() ? disabledColor : _pressed ? pressedColor : normalColor);
}

void Button::Click() {
  // A callback may add or remove listeners; run the list as it was.
  auto callbacks = onClick;
  for (auto& cb : callbacks) {
    if (!cb) continue;
    try {
      cb();
    } catch (const std::exception& e) {
      Log::Exception(e, "button " + GetSceneObject().Name());
    }
  }
}

void Button::Describe(data::Kind<Button>& k) {
  k.Field("Interactable", &Button::interactable);
  k.Field("NormalColor", &Button::normalColor);
  k.Field("PressedColor", &Button::pressedColor);
  k.Field("DisabledColor", &Button::disabledColor);
  k.Field("TargetGraphic", &Button::targetGraphic);
}

void CanvasGroup::Describe(data::Kind<CanvasGroup>& k) {
  k.Field("Alpha", &CanvasGroup::alpha).Range(0.0f, 1.0f);
  k.Field("Interactable", &CanvasGroup::interactable);
  k.Field("BlocksRaycasts", &CanvasGroup::blocksRaycasts);
}

}  // namespace engine::ui
