/*
 * Scales, places, lays out and draws the root canvases of the current engine's loaded scenes.
 * LayoutAll and DrawAll both gather the active roots in drawing order and run LayoutPass on each,
 * so a draw works from a fresh layout. The root lookup, the element lists and the list of canvases
 * are caches keyed on Scene::StructureVersion. Insets and interface scale live in the Engine, so
 * without a current one they read as zero and 1.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/KindCast.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LandscapeRect.h"

namespace engine::ui {

void Canvas::Awake() {
  if (!GetSceneObject().GetComponent<RectTransform>()) GetSceneObject().AddComponent<RectTransform>();
  // Any canvas that wakes brings in the pointer and layout systems, so a scene without an
  // EventSystem component is still laid out.
  EventSystem::InstallSystems();
}

float Canvas::ScaleFactor() const {
  // The floor keeps a zero or negative scaleFactor from collapsing or mirroring the canvas.
  if (scaleMode == ScaleMode::ConstantPixelSize) return std::max(1e-4f, scaleFactor);
  glm::vec2 screen = render::Camera::ScreenSize();
  glm::vec2 ref = glm::max(referenceResolution, glm::vec2(1.0f));
  // Blend in log space so that doubling one side and halving the other balance out.
  float logW = std::log2(screen.x / ref.x), logH = std::log2(screen.y / ref.y);
  float m = glm::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // With a 2160 x 1920 screen, a 1080 x 1920 reference and a match of 0.5, the logs are 1 and 0,
  // so the factor is 2^0.5, about 1.41, before the interface scale.
  return std::max(1e-4f, std::exp2(logW + (logH - logW) * m) * InterfaceScale());
}

void Canvas::SetSafeAreaInsets(glm::vec4 insets) {
  if (Engine* e = Engine::Current()) e->SetSafeAreaInsets(glm::max(insets, glm::vec4(0.0f)));
}

glm::vec4 Canvas::SafeAreaInsets() {
  const Engine* e = Engine::Current();
  return e ? e->SafeAreaInsets() : glm::vec4(0.0f);
}

void Canvas::SetInterfaceScale(float scale) {
  // A NaN would pass straight through std::clamp, as its comparisons are false. Infinities also
  // become 1 here, not the nearest bound.
  if (!std::isfinite(scale)) scale = 1.0f;
  if (Engine* e = Engine::Current()) e->SetInterfaceScale(std::clamp(scale, 0.5f, 3.0f));
}

float Canvas::InterfaceScale() {
  const Engine* e = Engine::Current();
  return e ? e->InterfaceScale() : 1.0f;
}

Rect Canvas::SafeRect() {
  const glm::vec2 screen = render::Camera::ScreenSize();
  // Insets larger than the screen (a tiny window) leave at least its middle.
  const glm::vec4 insets = SafeAreaInsets();
  // Two insets of 80 on a screen 100 wide are cut to 45 each, which leaves 10 in the middle.
  const float left = std::min(insets.x, screen.x * 0.45f), right = std::min(insets.y, screen.x * 0.45f);
  const float top = std::min(insets.z, screen.y * 0.45f), bottom = std::min(insets.w, screen.y * 0.45f);
  // Y grows upwards here: the bottom inset raises min and the top inset lowers max.
  return {glm::vec2(left, bottom), glm::vec2(screen.x - right, screen.y - top)};
}

bool Canvas::IsRootCanvas() const {
  unsigned long long version = Scene::StructureVersion();
  if (_rootVersion != version) {
    _rootVersion = version;
    _root = const_cast<Canvas*>(this);
    // The walk goes on to the top of the hierarchy, so the last canvas found, the outermost,
    // becomes the root.
    for (SceneObject* o = GetSceneObject().Parent(); o; o = o->Parent())
      if (auto* c = o->GetComponent<Canvas>()) _root = c;
  }
  return _root == this;
}

Canvas* Canvas::RootCanvas() {
  // Called for its side effect: it brings _root up to date.
  IsRootCanvas();
  return _root;
}

void Canvas::UpdateLayoutRootOnly() {
  if (!IsRootCanvas()) return;
  // The root fills the screen's safe area (all of it without insets), canvas units scaled to
  // pixels.
  const Rect safe = SafeRect();
  Transform& t = GetTransform();
  float s = ScaleFactor();
  auto* rect = GetSceneObject().GetComponent<RectTransform>();
  glm::vec2 pivot = rect ? rect->pivot : glm::vec2(0.5f);
  // The transform sits at the pivot's point in the safe area: a width of 0 to 1080 with pivot 0.5
  // gives x = 540.
  glm::vec3 position(safe.min + safe.Size() * pivot, 0.0f);
  if (t.Position() != position) t.SetPosition(position);
  if (t.Rotation() != glm::quat(1, 0, 0, 0)) t.SetRotation(glm::quat(1, 0, 0, 0));
  glm::vec3 parentScale = GetSceneObject().Parent() ? GetSceneObject().Parent()->GetTransform().LossyScale() : glm::vec3(1.0f);
  // Dividing by the parent's world scale makes the canvas's own world scale come out as s: with s
  // = 3 under a parent scaled 2, the local scale is 1.5.
  glm::vec3 scale = glm::vec3(s) / parentScale;
  if (t.LocalScale() != scale) t.SetLocalScale(scale);
}

void Canvas::UpdateLayout() {
  Canvas* root = RootCanvas();
  root->RefreshElements();
  root->ApplyOrientation();
  root->UpdateLayoutRootOnly();
  // The steps above work on the root, but only this canvas's own subtree is laid out here.
  GetSceneObject().ForEachInHierarchy([](SceneObject& o) {
    if (auto* r = o.GetComponent<RectTransform>()) r->ApplyLayout();
  });
}

void Canvas::RefreshElements() {
  unsigned long long version = Scene::StructureVersion();
  if (_elementsVersion == version) return;
  _elementsVersion = version;
  _elements.clear();
  _graphics.clear();
  _landscape.clear();
  GetSceneObject().ForEachInHierarchy([this](SceneObject& o) {
    if (o.IsDestroyed()) return;
    if (auto* r = o.GetComponent<RectTransform>()) {
      // A change of structure can give an element another parent, so its earlier placement can't
      // be relied on.
      r->SetLayoutDirty();
      _elements.push_back(r);
    }
    if (auto* l = o.GetComponent<LandscapeRect>()) _landscape.push_back(l);
    for (auto& c : o.Components())
      if (!c->IsDestroyed())
        if (auto* g = KindCast<Graphic>(c.get())) _graphics.push_back(g);
  });
}

void Canvas::ApplyOrientation() {
  const bool landscape = LandscapeRect::IsLandscape();
  for (LandscapeRect* l : _landscape)
    if (!l->IsDestroyed()) l->Apply(landscape);
}

// The order matters: the lists must be current before they are walked, the orientation's
// rectangles in place before anything is laid out, and the root placed before its elements.
// Hierarchy order then puts each parent ahead of its children.
void Canvas::LayoutPass() {
  RefreshElements();
  ApplyOrientation();
  UpdateLayoutRootOnly();
  for (RectTransform* r : _elements) r->LayoutCached();
}

namespace {
// Every canvas of the loaded scenes in hierarchy order, collected again only when the scenes
// change shape; which of them are active root canvases is read each time.
struct CanvasCache {
  Engine* engine = nullptr;
  unsigned long long version = ~0ull;
  std::vector<Canvas*> all;
};
thread_local CanvasCache gCanvases;
thread_local std::vector<Canvas*> gLayoutList;
}  // namespace

void Canvas::RootCanvasesInDrawOrder(std::vector<Canvas*>& out) {
  out.clear();
  Engine* engine = Engine::Current();
  if (!engine) return;
  // The engine is compared too, so a thread that switches engines never gets the other one's
  // canvases.
  if (gCanvases.engine != engine || gCanvases.version != Scene::StructureVersion()) {
    gCanvases.engine = engine;
    gCanvases.version = Scene::StructureVersion();
    gCanvases.all.clear();
    for (auto& scene : engine->Scenes().LoadedScenes())
      scene->ForEachObject([](SceneObject& o) {
        if (o.IsDestroyed()) return;
        for (auto& c : o.Components())
          if (auto* canvas = KindCast<Canvas>(c.get()); canvas && !canvas->IsDestroyed()) gCanvases.all.push_back(canvas);
      });
  }
  // Enabling or disabling a canvas need not change the structure version, so these states are
  // tested on every call.
  for (Canvas* c : gCanvases.all)
    if (!c->IsDestroyed() && c->IsActiveAndEnabled() && c->IsRootCanvas()) out.push_back(c);
  // Camera-space first, then overlays, each by sorting order; ties keep scene order. An
  // insertion sort: stable, and the list is a handful long.
  auto before = [](Canvas* a, Canvas* b) {
    bool aOverlay = a->renderMode == RenderMode::ScreenSpaceOverlay, bOverlay = b->renderMode == RenderMode::ScreenSpaceOverlay;
    if (aOverlay != bOverlay) return !aOverlay;
    return a->sortingOrder < b->sortingOrder;
  };
  for (size_t i = 1; i < out.size(); ++i) {
    Canvas* c = out[i];
    size_t j = i;
    // The strict comparison stops at an equal canvas, which keeps ties in scene order. Overlay 0,
    // camera 5, overlay -1 becomes camera 5, overlay -1, overlay 0.
    for (; j > 0 && before(c, out[j - 1]); --j) out[j] = out[j - 1];
    out[j] = c;
  }
}

std::vector<Canvas*> Canvas::RootCanvasesInDrawOrder() {
  std::vector<Canvas*> out;
  RootCanvasesInDrawOrder(out);
  return out;
}

void Canvas::LayoutAll() {
  RootCanvasesInDrawOrder(gLayoutList);
  for (Canvas* c : gLayoutList) c->LayoutPass();
}

void Canvas::DrawAll(render::OverlayContext& context) {
  // Kept between calls to reuse its storage, and apart from gLayoutList so that a LayoutAll during
  // drawing can't change the list being walked.
  thread_local std::vector<Canvas*> canvases;
  RootCanvasesInDrawOrder(canvases);
  for (Canvas* c : canvases) {
    c->LayoutPass();
    // Active elements only, in hierarchy order: later elements draw over earlier ones.
    for (Graphic* g : c->_graphics)
      if (!g->IsDestroyed() && g->IsActiveAndEnabled()) g->Draw(context);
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
  // The lower bound matches the floor ScaleFactor applies, as the range of MatchWidthOrHeight
  // matches its clamp.
  k.Field("ScaleFactor", &Canvas::scaleFactor).Range(0.0001f, 1000.0f);
}

}  // namespace engine::ui
