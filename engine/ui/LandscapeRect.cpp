/*
 * Swaps an element between its portrait and landscape rectangles. Apply compares the wanted
 * orientation with the one in place, saves the portrait values on its first run, then has Write
 * copy a whole set into the RectTransform. A repeated call for the same orientation returns early,
 * so edits made between switches stay until the next one.
 */
#include "engine/ui/LandscapeRect.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

bool LandscapeRect::IsLandscape() {
  const Rect safe = Canvas::SafeRect();
  return safe.Width() > safe.Height();
}

LandscapeRect::Set LandscapeRect::Read(const RectTransform& r) {
  return {r.anchorMin, r.anchorMax, r.pivot, r.anchoredPosition, r.sizeDelta, r.GetTransform().LocalScale()};
}

void LandscapeRect::Write(RectTransform& r, const Set& s) {
  r.anchorMin = s.anchorMin;
  r.anchorMax = s.anchorMax;
  r.pivot = s.pivot;
  r.anchoredPosition = s.anchoredPosition;
  r.sizeDelta = s.sizeDelta;
  if (r.GetTransform().LocalScale() != s.scale) r.GetTransform().SetLocalScale(s.scale);
  r.SetLayoutDirty();
}

void LandscapeRect::Apply(bool landscape) {
  const int want = landscape ? 1 : 0;
  if (_applied == want) return;
  auto* rect = GetSceneObject().GetComponent<RectTransform>();
  if (!rect) return;
  // Read only on the first run, before Write replaces these fields; a later read could store
  // landscape values as the portrait set.
  if (_applied < 0) _portrait = Read(*rect);
  // The transform follows the new rectangle at once, not kept where the old one placed it.
  rect->ForgetPlacement();
  Write(*rect, landscape ? Set{anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta, glm::vec3(scale)} : _portrait);
  _applied = want;
}

void LandscapeRect::Describe(data::Kind<LandscapeRect>& k) {
  k.Field("AnchorMin", &LandscapeRect::anchorMin);
  k.Field("AnchorMax", &LandscapeRect::anchorMax);
  k.Field("Pivot", &LandscapeRect::pivot);
  k.Field("AnchoredPosition", &LandscapeRect::anchoredPosition);
  k.Field("SizeDelta", &LandscapeRect::sizeDelta);
  k.Field("Scale", &LandscapeRect::scale).Range(0.1f, 10.0f);
}

}  // namespace engine::ui
