#include "engine/ui/FitInsideParent.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/ui/LandscapeRect.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

float FitInsideParent::FitScale(glm::vec2 size, glm::vec2 room) {
  float s = 1.0f;
  for (int axis = 0; axis < 2; ++axis)
    if (size[axis] > 1e-3f && room[axis] < size[axis]) s = std::min(s, std::max(room[axis], 0.0f) / size[axis]);
  return std::max(s, 0.05f);  // never shrunk away to nothing
}

void FitInsideParent::Fit() {
  auto* rect = GetSceneObject().GetComponent<RectTransform>();
  RectTransform* parent = rect ? rect->ParentRect() : nullptr;
  if (!parent) return;
  // A landscape set that shrinks the element (a title too big for the side column) is the scale
  // to fit from: the element only ever gets smaller than that.
  const auto* landscape = GetSceneObject().GetComponent<LandscapeRect>();
  const float base = landscape ? landscape->AppliedScale() : 1.0f;
  const float s = base * FitScale(rect->Size() * base, parent->Size() - glm::vec2(2.0f * margin));
  const glm::vec3 scale(s, s, 1.0f);
  Transform& t = GetTransform();
  if (t.LocalScale() != scale) t.SetLocalScale(scale);
}

void FitInsideParent::Describe(data::Kind<FitInsideParent>& k) { k.Field("Margin", &FitInsideParent::margin).Range(0.0f, 1000.0f); }

}  // namespace engine::ui
