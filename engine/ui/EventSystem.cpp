#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/KindCast.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {
Ref<Button> gPressed;

// The button that takes a press on this element: on it or on an ancestor, below the canvas.
Button* ButtonAt(SceneObject* o) {
  for (; o; o = o->Parent()) {
    for (auto& c : o->Components())
      if (!c->IsDestroyed())
        if (auto* b = KindCast<Button>(c.get()); b && b->IsActiveAndEnabled()) return b;
    if (auto* canvas = o->GetComponent<Canvas>(); canvas && canvas->IsRootCanvas()) break;
  }
  return nullptr;
}

constexpr size_t kHitRoom = 64;
thread_local std::vector<Canvas*> gHitCanvases;
thread_local std::vector<RaycastResult> gPointerHits;
}  // namespace

void EventSystem::Awake() { InstallSystems(); }

EventSystem* EventSystem::Current() {
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  for (auto& scene : engine->Scenes().LoadedScenes())
    for (EventSystem* e : scene->FindAll<EventSystem>())
      if (e->IsActiveAndEnabled()) return e;
  return nullptr;
}

void EventSystem::RaycastAll(glm::vec2 screenPoint, std::vector<RaycastResult>& results) {
  results.clear();
  int depth = 0;
  // The layout pass places only what changed; the hits read the rectangles it cached.
  if (gHitCanvases.capacity() < kHitRoom) gHitCanvases.reserve(kHitRoom);
  Canvas::RootCanvasesInDrawOrder(gHitCanvases);
  // Room for every graphic that could be hit, taken before the walk: a press on a screen with
  // more graphics under it than the last one had asks nothing of the heap mid-walk.
  size_t graphics = kHitRoom;
  for (Canvas* canvas : gHitCanvases) graphics += canvas->_graphics.size();
  if (results.capacity() < graphics) results.reserve(2 * graphics);
  for (Canvas* canvas : gHitCanvases) {
    canvas->LayoutPass();
    for (Graphic* g : canvas->_graphics) {
      if (g->IsDestroyed() || !g->IsActiveAndEnabled()) continue;
      int d = depth++;
      if (!g->raycastTarget || !g->GroupBlocksRaycasts()) continue;
      RectTransform* rect = g->GetRectTransform();
      if (!rect || !rect->CachedWorldRect().Contains(screenPoint)) continue;
      RaycastResult r;
      r.gameObject = &g->GetSceneObject();
      r.graphic = g;
      r.module = canvas;
      r.screenPosition = screenPoint;
      r.depth = d;
      results.push_back(std::move(r));
    }
  }
  // Top-most first: what draws last lies on top.
  std::reverse(results.begin(), results.end());
}

std::vector<RaycastResult> EventSystem::RaycastAll(glm::vec2 screenPoint) {
  std::vector<RaycastResult> results;
  RaycastAll(screenPoint, results);
  return results;
}

bool EventSystem::IsPointerOverUi(glm::vec2 screenPoint) {
  thread_local std::vector<RaycastResult> hits;
  RaycastAll(screenPoint, hits);
  for (auto& r : hits)
    if (r.IsValid()) return true;
  return false;
}

Button* EventSystem::PressedButton() { return gPressed.Get(); }

void EventSystem::ProcessPointer() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  Input& input = engine->GetInput();
  if (!input.GetMouseButtonDown() && !input.GetMouseButtonUp()) return;
  std::vector<RaycastResult>& hits = gPointerHits;
  RaycastAll(input.MousePosition(), hits);
  Button* under = hits.empty() ? nullptr : ButtonAt(hits.front().gameObject.Get());
  if (input.GetMouseButtonDown()) {
    if (Button* old = gPressed.Get()) old->SetPressed(false);
    gPressed = nullptr;
    if (under && under->IsInteractable()) {
      gPressed = under;
      under->SetPressed(true);
    }
  }
  if (input.GetMouseButtonUp()) {
    Button* pressed = gPressed.Get();
    gPressed = nullptr;
    if (pressed) {
      pressed->SetPressed(false);
      // A release that comes from the window losing focus lets go without clicking.
      if (!input.FocusLostThisFrame() && pressed == under && pressed->IsActiveAndEnabled() && pressed->IsInteractable()) pressed->Click();
    }
  }
}

void EventSystem::InstallSystems() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  // Clicks run after the frame's updates and tasks, before tweens; layout after IK, so the
  // transforms the game reads next frame match the screen.
  engine->AddSystem(Phase::AfterTasks, -1000, "ui.events", [] { ProcessPointer(); });
  engine->AddSystem(Phase::AfterLateUpdate, 1000, "ui.layout", [] { Canvas::LayoutAll(); });
}

}  // namespace engine::ui
