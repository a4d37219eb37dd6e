#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

void Canvas::Awake() {
  if (!GetSceneObject().GetComponent<RectTransform>()) GetSceneObject().AddComponent<RectTransform>();
  EventSystem::InstallSystems();
}

float Canvas::ScaleFactor() const {
  if (scaleMode == ScaleMode::ConstantPixelSize) return std::max(1e-4f, scaleFactor);
  glm::vec2 screen = render::Camera::ScreenSize();
  glm::vec2 ref = glm::max(referenceResolution, glm::vec2(1.0f));
  // Blend in log space so that doubling one side and halving the other balance out.
  float logW = std::log2(screen.x / ref.x), logH = std::log2(screen.y / ref.y);
  float m = glm::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  return std::max(1e-4f, std::exp2(logW + (logH - logW) * m));
}

bool Canvas::IsRootCanvas() const {
  for (SceneObject* o = GetSceneObject().Parent(); o; o = o->Parent())
    if (o->GetComponent<Canvas>()) return false;
  return true;
}

Canvas* Canvas::RootCanvas() {
  Canvas* root = this;
  for (SceneObject* o = GetSceneObject().Parent(); o; o = o->Parent())
    if (auto* c = o->GetComponent<Canvas>()) root = c;
  return root;
}

void Canvas::UpdateLayoutRootOnly() {
  if (!IsRootCanvas()) return;
  // The root fills the screen: its centre at the screen centre, canvas units scaled to pixels.
  glm::vec2 screen = render::Camera::ScreenSize();
  Transform& t = GetTransform();
  float s = ScaleFactor();
  auto* rect = GetSceneObject().GetComponent<RectTransform>();
  glm::vec2 pivot = rect ? rect->pivot : glm::vec2(0.5f);
  glm::vec3 position(screen * pivot, 0.0f);
  if (t.Position() != position) t.SetPosition(position);
  if (t.Rotation() != glm::quat(1, 0, 0, 0)) t.SetRotation(glm::quat(1, 0, 0, 0));
  glm::vec3 parentScale = GetSceneObject().Parent() ? GetSceneObject().Parent()->GetTransform().LossyScale() : glm::vec3(1.0f);
  glm::vec3 scale = glm::vec3(s) / parentScale;
  if (t.LocalScale() != scale) t.SetLocalScale(scale);
}

void Canvas::UpdateLayout() {
  Canvas* root = RootCanvas();
  root->UpdateLayoutRootOnly();
  GetSceneObject().ForEachInHierarchy([](SceneObject& o) {
    if (auto* r = o.GetComponent<RectTransform>()) r->ApplyLayout();
  });
}

std::vector<Canvas*> Canvas::RootCanvasesInDrawOrder() {
  std::vector<Canvas*> out;
  Engine* engine = Engine::Current();
  if (!engine) return out;
  for (auto& scene : engine->Scenes().LoadedScenes())
    for (Canvas* c : scene->FindAll<Canvas>())
      if (c->IsActiveAndEnabled() && c->IsRootCanvas()) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
    bool aOverlay = a->renderMode == RenderMode::ScreenSpaceOverlay, bOverlay = b->renderMode == RenderMode::ScreenSpaceOverlay;
    if (aOverlay != bOverlay) return !aOverlay;
    return a->sortingOrder < b->sortingOrder;
  });
  return out;
}

void Canvas::LayoutAll() {
  for (Canvas* c : RootCanvasesInDrawOrder()) c->UpdateLayout();
}

void Canvas::DrawAll(render::OverlayContext& context) {
  for (Canvas* c : RootCanvasesInDrawOrder()) {
    c->UpdateLayout();
    // Active objects only, in hierarchy order: later elements draw over earlier ones.
    c->GetSceneObject().ForEachInHierarchy(
        [&](SceneObject& o) {
          for (Graphic* g : o.GetComponents<Graphic>())
            if (g->IsActiveAndEnabled()) g->Draw(context);
        },
        false);
  }
}

void Canvas::Describe(data::Kind<Canvas>& k) {
  k.Field("RenderMode", &Canvas::renderMode);
  k.Field("WorldCamera", &Canvas::worldCamera);
  k.Field("PlaneDistance", &Canvas::planeDistance);
  k.Field("SortingOrder", &Canvas::sortingOrder);
  k.Field("ScaleMode", &Canvas::scaleMode);
  k.Field("ReferenceResolution", &Canvas::referenceResolution);
  k.Field("MatchWidthOrHeight", &Canvas::matchWidthOrHeight).Range(0.0f, 1.0f);
  k.Field("ScaleFactor", &Canvas::scaleFactor).Range(0.0001f, 1000.0f);
}

}  // namespace engine::ui
