#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"

namespace engine::ui {

RectTransform* RectTransform::ParentRect() const {
  SceneObject* parent = GetSceneObject().Parent();
  return parent ? parent->GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::RootCanvas() const {
  Canvas* root = nullptr;
  for (SceneObject* o = &GetSceneObject(); o; o = o->Parent())
    if (auto* c = o->GetComponent<Canvas>()) root = c;
  return root;
}

Rect RectTransform::LocalRect() {
  glm::vec2 size = sizeDelta;
  if (auto* canvas = GetSceneObject().GetComponent<Canvas>(); canvas && canvas->IsRootCanvas()) {
    size = render::Camera::ScreenSize() / canvas->ScaleFactor();
  } else if (RectTransform* parent = ParentRect()) {
    size += parent->LocalRect().Size() * (anchorMax - anchorMin);
  }
  glm::vec2 min = -pivot * size;
  return {min, min + size};
}

glm::vec2 RectTransform::AnchorReference(const Rect& parentRect) const {
  glm::vec2 aMin = parentRect.min + parentRect.Size() * anchorMin;
  glm::vec2 aMax = parentRect.min + parentRect.Size() * anchorMax;
  return aMin + (aMax - aMin) * pivot;
}

void RectTransform::ApplyLayout() {
  if (auto* canvas = GetSceneObject().GetComponent<Canvas>(); canvas && canvas->IsRootCanvas()) return;
  RectTransform* parent = ParentRect();
  Rect parentRect = parent ? parent->LocalRect() : Rect{};
  Transform& t = GetTransform();
  glm::vec3 local = t.LocalPosition();
  glm::vec2 ref = AnchorReference(parentRect);
  // Someone moved the transform since the last layout: keep where they put it.
  if (_placed && glm::vec2(local) != _written) anchoredPosition = glm::vec2(local) - ref;
  glm::vec2 p = ref + anchoredPosition;
  if (glm::vec2(local) != p) t.SetLocalPosition(glm::vec3(p, local.z));
  _written = p;
  _placed = true;
}

void RectTransform::UpdateLayout() {
  std::vector<RectTransform*> chain;
  for (RectTransform* r = this; r; r = r->ParentRect()) chain.push_back(r);
  if (Canvas* root = RootCanvas()) root->UpdateLayoutRootOnly();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->ApplyLayout();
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
