/*
 * Supplies what drawn elements share: their rectangle and canvas lookups, and the effect of canvas
 * groups on opacity and pointer hits. Image and RawImage draw with DrawColor, while
 * EventSystem::RaycastAll asks GroupBlocksRaycasts.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

void Graphic::Awake() {
  if (!GetSceneObject().GetComponent<RectTransform>()) GetSceneObject().AddComponent<RectTransform>();
  EventSystem::InstallSystems();
}

RectTransform* Graphic::GetRectTransform() const { return GetSceneObject().GetComponent<RectTransform>(); }

Canvas* Graphic::GetCanvas() const { return GetSceneObject().GetComponentInParent<Canvas>(); }

// Nested groups multiply: 0.5 inside 0.5 gives 0.25. With no enabled group the result is 1.
float Graphic::GroupAlpha() const {
  float a = 1.0f;
  for (SceneObject* o = &GetSceneObject(); o; o = o->Parent())
    for (auto& c : o->Components())
      if (auto* g = KindCast<CanvasGroup>(c.get()); g && !g->IsDestroyed() && g->Enabled())
        a *= glm::clamp(g->alpha, 0.0f, 1.0f);
  return a;
}

// One enabled group with blocksRaycasts off is enough; a group nested deeper cannot turn hits back
// on.
bool Graphic::GroupBlocksRaycasts() const {
  for (SceneObject* o = &GetSceneObject(); o; o = o->Parent())
    for (auto& c : o->Components())
      if (auto* g = KindCast<CanvasGroup>(c.get()); g && !g->IsDestroyed() && g->Enabled() && !g->blocksRaycasts)
        return false;
  return true;
}

// Alpha 0.8 with a tint alpha of 0.5 and a group opacity of 0.5 draws at 0.2.
glm::vec4 Graphic::DrawColor() const {
  glm::vec4 c = color * _tint;
  c.a *= GroupAlpha();
  return c;
}

void Graphic::Describe(data::Kind<Graphic>& k) {
  k.Field("Color", &Graphic::color);
  k.Field("RaycastTarget", &Graphic::raycastTarget);
}

}  // namespace engine::ui
