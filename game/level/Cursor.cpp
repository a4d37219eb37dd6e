/*
 * Moves the tutorial hand and animates its ring. TakeParts looks up the components and measures
 * the ring's rest size, from which the pressed size is derived. ClickDown, ClickUp and ResetClick
 * all go through AnimateRing, which replaces the running size and fade tweens with new ones.
 */
#include "game/level/Cursor.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/UiTweens.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace game::level {

void Cursor::Describe(engine::data::Kind<Cursor>& k) {
  k.Field("_hand", &Cursor::_hand);
  k.Field("_ring", &Cursor::_ring);
}

void Cursor::Awake() { TakeParts(); }

void Cursor::TakeParts() {
  // Without a ring the flag stays false, so a later call tries again. Once set, it keeps the rest
  // size from being measured again in the middle of an animation.
  if (_partsTaken || !_ring) return;
  _partsTaken = true;
  if (_hand) _handRT = _hand->GetComponent<engine::ui::RectTransform>();
  _ringRT = _ring->GetComponent<engine::ui::RectTransform>();
  _cursorRT = GetSceneObject().GetComponent<engine::ui::RectTransform>();
  _ringImg = _ring->GetComponent<engine::ui::Image>();
  _startRing = _ringRT ? _ringRT->sizeDelta : glm::vec2(0.0f);
  // A ring of 80 by 80 at rest widens to 120 by 120.
  _maxRing = _startRing * 1.5f;
}

void Cursor::SetPosition() { SetPosition(engine::Engine::Get().GetInput().MousePosition()); }

void Cursor::SetPosition(glm::vec2 position) { GetTransform().SetPosition(glm::vec3(position, 0.0f)); }

void Cursor::AnimateRing(glm::vec2 size, float alpha, float time, bool keep) {
  TakeParts();
  // Old tweens must go first, or they would keep driving the same size and opacity against the new
  // ones.
  _ringScale.Kill();
  _ringFade.Kill();
  engine::tween::Tween scale, fade;
  if (_ringRT) scale = engine::tween::Tweens::SizeDelta(*_ringRT, size, time);
  if (_ringImg) fade = engine::tween::Tweens::Fade(*_ringImg, alpha, time);
  if (keep) {
    _ringScale = scale;
    _ringFade = fade;
  }
}

void Cursor::ClickDown() { AnimateRing(_maxRing, 0.2f, ClickTime, true); }

void Cursor::ClickUp() { AnimateRing(_startRing, 1.0f, ClickTime, true); }

void Cursor::ResetClick() { AnimateRing(_startRing, 1.0f, 0.01f, false); }

}  // namespace game::level
