/*
 * Drives the tutorial hand from real input, once per frame. The space key runs a scale tween that
 * hides or restores the hand, while the mouse button and pointer position are passed on to the
 * cursor independently of it.
 */
#include "game/level/CursorHandler.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/Tweens.h"
#include "game/level/Cursor.h"

namespace game::level {

void CursorHandler::Describe(engine::data::Kind<CursorHandler>& k) { k.Field("_cursor", &CursorHandler::_cursor); }

void CursorHandler::Awake() {
  // The authored scale is remembered before any tween changes it, as the size to grow back to.
  if (_cursor) _startSize = _cursor->GetTransform().LocalScale();
  _minSize = glm::vec3(0.0f);
}

void CursorHandler::Update() {
  Cursor* cursor = _cursor.Get();
  if (!cursor) return;
  const engine::Input& input = engine::Engine::Get().GetInput();
  if (input.GetKeyDown(kSpaceKey)) {
    _deltaSizeTween.Kill();
    engine::Ref<engine::SceneObject> object(&cursor->GetSceneObject());
    _deltaSizeTween = engine::tween::Tweens::Scale(cursor->GetTransform(), _minSize, kFadeTime);
    // Hidden only once the shrink has finished. The callback holds a Ref and tests it, because the
    // object may be gone by then.
    _deltaSizeTween.OnComplete([object] {
      if (object) object->SetActive(false);
    });
  } else if (input.GetKeyUp(kSpaceKey)) {
    cursor->GetSceneObject().SetActive(true);
    _deltaSizeTween.Kill();
    _deltaSizeTween = engine::tween::Tweens::Scale(cursor->GetTransform(), _startSize, kFadeTime);
  }
  if (input.GetMouseButtonDown()) cursor->ClickDown();
  else if (input.GetMouseButtonUp()) cursor->ClickUp();
  cursor->SetPosition();
}

}  // namespace game::level
