/*
 * Builds tweens over public fields of user-interface objects, reading and writing them through
 * lambdas that capture a raw pointer to the target. That pointer is also the tween's target, since
 * the lambdas may run only while the object exists.
 */
#include "engine/tween/UiTweens.h"

#if __has_include("engine/ui/CanvasGroup.h")
#include "engine/ui/CanvasGroup.h"
#else
#include "engine/ui/Button.h"
#endif
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine::tween::Tweens {

Tween SizeDelta(ui::RectTransform& target, const glm::vec2& endSize, float duration) {
  ui::RectTransform* r = &target;
  return Tween::To(
      r, [r] { return r->sizeDelta; }, [r](const glm::vec2& s) { r->sizeDelta = s; }, endSize, duration);
}

Tween AnchorPos(ui::RectTransform& target, const glm::vec2& endPosition, float duration) {
  ui::RectTransform* r = &target;
  return Tween::To(
      r, [r] { return r->anchoredPosition; }, [r](const glm::vec2& p) { r->anchoredPosition = p; }, endPosition,
      duration);
}

Tween Color(ui::Graphic& target, const glm::vec4& endColor, float duration) {
  ui::Graphic* g = &target;
  return Tween::To(
      g, [g] { return g->color; }, [g](const glm::vec4& c) { g->color = c; }, endColor, duration);
}

// Writes alpha alone, so red, green and blue can change meanwhile. A Color tween on the same
// graphic writes alpha too, and the later write wins.
Tween Fade(ui::Graphic& target, float endAlpha, float duration) {
  ui::Graphic* g = &target;
  return Tween::To(
      g, [g] { return g->color.a; }, [g](float a) { g->color.a = a; }, endAlpha, duration);
}

// Graphic::GroupAlpha clamps the stored alpha to 0..1 when it is read for drawing.
Tween Fade(ui::CanvasGroup& target, float endAlpha, float duration) {
  ui::CanvasGroup* c = &target;
  return Tween::To(
      c, [c] { return c->alpha; }, [c](float a) { c->alpha = a; }, endAlpha, duration);
}

}  // namespace engine::tween::Tweens
