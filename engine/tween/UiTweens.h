#pragma once
// Tweens of user-interface values: an element's size and anchored position, a graphic's colour
// and opacity, and a canvas group's opacity.

#include <glm/glm.hpp>

#include "engine/tween/Tween.h"

namespace engine::ui {
class CanvasGroup;
class Graphic;
class RectTransform;
}  // namespace engine::ui

namespace engine::tween::Tweens {

// The rectangle's sizeDelta (its size, when both anchors are equal).
Tween SizeDelta(ui::RectTransform& target, const glm::vec2& endSize, float duration);
Tween AnchorPos(ui::RectTransform& target, const glm::vec2& endPosition, float duration);
// The graphic's colour, alpha included.
Tween Color(ui::Graphic& target, const glm::vec4& endColor, float duration);
// The graphic's opacity (its colour's alpha); the other channels stay.
Tween Fade(ui::Graphic& target, float endAlpha, float duration);
// The group's opacity, which multiplies every element below it.
Tween Fade(ui::CanvasGroup& target, float endAlpha, float duration);

}  // namespace engine::tween::Tweens
