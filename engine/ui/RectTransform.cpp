/*
 * Computes element rectangles and writes their positions into the transforms, by two routes.
 * UpdateLayout works on demand for one element and its ancestors, recomputing parent sizes through
 * LocalRect. LayoutCached serves a top-down pass and reads the parent's stored _rect, so the
 * parent must have been processed first. Both end in Place, which shares _written and _placed
 * between them to notice transforms moved from outside.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"

namespace engine::ui {

void RectTransform::RefreshLinks() const {
  unsigned long long version = Scene::StructureVersion();
  if (_linkVersion == version) return;
  _linkVersion = version;
  SceneObject* parent = GetSceneObject().Parent();
  _parentRect = parent ? parent->GetComponent<RectTransform>() : nullptr;
  auto* canvas = GetSceneObject().GetComponent<Canvas>();
  _ownRootCanvas = canvas && canvas->IsRootCanvas() ? canvas : nullptr;
  _rootCanvas = nullptr;
  // The walk goes on to the top without stopping at a match, so with nested canvases the outermost
  // one wins.
  for (SceneObject* o = &GetSceneObject(); o; o = o->Parent())
    if (auto* c = o->GetComponent<Canvas>()) _rootCanvas = c;
}

RectTransform* RectTransform::ParentRect() const {
  RefreshLinks();
  return _parentRect;
}

Canvas* RectTransform::RootCanvas() const {
  RefreshLinks();
  return _rootCanvas;
}

Rect RectTransform::LocalRect() {
  RefreshLinks();
  glm::vec2 size = sizeDelta;
  if (_ownRootCanvas) {
    size = Canvas::SafeRect().Size() / _ownRootCanvas->ScaleFactor();
  } else if (_parentRect) {
    // Stretched anchors add a share of the parent: with a parent 800 wide, anchors 0 to 1 and
    // sizeDelta -40, the width is 760. Equal anchors add nothing.
    size += _parentRect->LocalRect().Size() * (anchorMax - anchorMin);
  }
  glm::vec2 min = -pivot * size;
  return {min, min + size};
}

glm::vec2 RectTransform::AnchorReference(const Rect& parentRect) const {
  glm::vec2 aMin = parentRect.min + parentRect.Size() * anchorMin;
  glm::vec2 aMax = parentRect.min + parentRect.Size() * anchorMax;
  // A parent spanning -400 to 400 with anchors 0.25 and 0.75 gives -200 and 200; pivot 0.5 picks
  // 0, pivot 0 picks -200.
  return aMin + (aMax - aMin) * pivot;
}

void RectTransform::Place(const Rect& parentRect) {
  Transform& t = GetTransform();
  glm::vec3 local = t.LocalPosition();
  glm::vec2 ref = AnchorReference(parentRect);
  // Someone moved the transform since the last layout: keep where they put it.
  if (_placed && glm::vec2(local) != _written) anchoredPosition = glm::vec2(local) - ref;
  glm::vec2 p = ref + anchoredPosition;
  if (glm::vec2(local) != p) t.SetLocalPosition(glm::vec3(p, local.z));
  // Stored even when the transform was already there, because the next layout takes any difference
  // from this value as an outside move. Before the first placement there is nothing to compare, so
  // the fields decide.
  _written = p;
  _placed = true;
}

void RectTransform::ApplyLayout() {
  RefreshLinks();
  if (_ownRootCanvas) return;
  Place(_parentRect ? _parentRect->LocalRect() : Rect{});
}

bool RectTransform::LayoutCached() {
  RefreshLinks();
  if (_ownRootCanvas) {
    Rect r = LocalRect();
    // A root canvas takes its rectangle from the screen's safe area, so it is recomputed each time
    // and compared with the stored one.
    bool changed = _layoutDirty || r.min != _rect.min || r.max != _rect.max;
    _rect = r;
    _layoutDirty = false;
    return changed;
  }
  Rect parentRect = _parentRect ? _parentRect->_rect : Rect{};
  LayoutInputs now{anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta, parentRect.min, parentRect.max};
  if (!_layoutDirty && _placed && now == _laidOut && glm::vec2(GetTransform().LocalPosition()) == _written)
    return false;
  glm::vec2 size = sizeDelta + parentRect.Size() * (anchorMax - anchorMin);
  if (!_parentRect) size = sizeDelta;
  glm::vec2 min = -pivot * size;
  _rect = {min, min + size};
  Place(parentRect);
  // Built afresh instead of reusing `now`, since Place may have changed anchoredPosition to absorb
  // a move; storing the old value would make the next pass lay the element out again.
  _laidOut = {anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta, parentRect.min, parentRect.max};
  _layoutDirty = false;
  return true;
}

Rect RectTransform::CachedWorldRect() const {
  const glm::mat4& m = GetTransform().LocalToWorldMatrix();
  // Starts inside out so that the first corner sets both bounds. All four corners are needed
  // because a rotated element can have its extremes at any of them.
  Rect out{glm::vec2(std::numeric_limits<float>::max()), glm::vec2(-std::numeric_limits<float>::max())};
  const glm::vec2 corners[4] = {_rect.min, {_rect.min.x, _rect.max.y}, _rect.max, {_rect.max.x, _rect.min.y}};
  for (const glm::vec2& c : corners) {
    glm::vec2 p(m * glm::vec4(c, 0.0f, 1.0f));
    out.min = glm::min(out.min, p);
    out.max = glm::max(out.max, p);
  }
  return out;
}

void RectTransform::UpdateLayout() {
  // Parents first; a chain deeper than the buffer lays out its lower part only.
  RectTransform* chain[64];
  int n = 0;
  for (RectTransform* r = this; r && n < 64; r = r->ParentRect()) chain[n++] = r;
  // The root canvas is handled here because ApplyLayout returns at once for the element that sits
  // on it.
  if (Canvas* root = RootCanvas()) root->UpdateLayoutRootOnly();
  for (int i = n; i-- > 0;) chain[i]->ApplyLayout();
}

void RectTransform::GetWorldCorners(glm::vec3 corners[4]) {
  UpdateLayout();
  Rect r = LocalRect();
  const Transform& t = GetTransform();
  corners[0] = t.TransformPoint({r.min.x, r.min.y, 0});
  corners[1] = t.TransformPoint({r.min.x, r.max.y, 0});
  corners[2] = t.TransformPoint({r.max.x, r.max.y, 0});
  corners[3] = t.TransformPoint({r.max.x, r.min.y, 0});
}

Rect RectTransform::WorldRect() {
  glm::vec3 c[4];
  GetWorldCorners(c);
  Rect out{glm::vec2(std::numeric_limits<float>::max()), glm::vec2(-std::numeric_limits<float>::max())};
  for (auto& p : c) {
    out.min = glm::min(out.min, glm::vec2(p));
    out.max = glm::max(out.max, glm::vec2(p));
  }
  return out;
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  RectTransform* parent = ParentRect();
  float parentSize = parent ? parent->LocalRect().Size()[axis] : 0.0f;
  // For size 300 in a parent 800 wide with anchors 0 to 0.5, sizeDelta becomes -100, and LocalRect
  // adds the 400 back. Without a parent, sizeDelta is the size itself.
  sizeDelta[axis] = size - parentSize * (anchorMax[axis] - anchorMin[axis]);
}

void RectTransform::Describe(data::Kind<RectTransform>& k) {
  k.Field("AnchorMin", &RectTransform::anchorMin);
  k.Field("AnchorMax", &RectTransform::anchorMax);
  k.Field("Pivot", &RectTransform::pivot);
  k.Field("AnchoredPosition", &RectTransform::anchoredPosition);
  k.Field("SizeDelta", &RectTransform::sizeDelta);
}

}  // namespace engine::ui
