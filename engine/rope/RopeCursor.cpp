/*
 * Passes an authored cursor position and length changes on to a rope, found by reference or by
 * search. The position is pushed when the component is enabled and through SetCursorMu; writing
 * CursorMu directly moves nothing until the next enable.
 */
#include "engine/rope/RopeCursor.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeAttachment.h"

namespace engine::rope {

void RopeCursor::Describe(data::Kind<RopeCursor>& kind) {
  kind.Field("Rope", &RopeCursor::TargetRope);
  kind.Field("CursorMu", &RopeCursor::CursorMu).Range(0.0f, 1.0f);
}

Rope* RopeCursor::GetRope() {
  if (Rope* rope = TargetRope.Get()) return rope;
  if (!_resolved) _resolved = FindRopeFor(*this);
  return _resolved.Get();
}

void RopeCursor::OnEnable() {
  // Works before the rope is built too: the rope stores the value and builds with it.
  if (Rope* rope = GetRope()) rope->SetCursor(CursorMu);
}

void RopeCursor::SetCursorMu(float mu) {
  CursorMu = mu;
  if (Rope* rope = GetRope()) rope->SetCursor(mu);
}

void RopeCursor::ChangeLength(float newLength) {
  Rope* rope = GetRope();
  if (rope == nullptr) {
    Log::Warning("RopeCursor \"" + GetSceneObject().Path() + "\" has no rope to change the length of");
    return;
  }
  rope->ChangeLength(newLength);
}

}  // namespace engine::rope
