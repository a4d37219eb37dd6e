#include "game/level/LevelFraming.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "game/character/IKHandler.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/RopeHead.h"
#include "game/level/KeepClear.h"

namespace game::level {

namespace {

using Box = std::pair<glm::vec3, glm::vec3>;

// Around a character's bones: limbs and body are drawn this far around them.
constexpr float kLimbRadius = 0.15f;
// Below a rope head's centre hangs its cuff, this far down.
constexpr float kCuffDepth = 0.45f;

Box Around(glm::vec3 c, glm::vec3 half) { return {c - half, c + half}; }

}  // namespace

void LevelFraming::Describe(engine::data::Kind<LevelFraming>& k) { k.Field("Margin", &LevelFraming::Margin).Range(0.0f, 0.3f); }

engine::ui::Rect LevelFraming::FreeArea(engine::Scene& scene, float margin) {
  const glm::vec2 screen(engine::Engine::Get().ScreenSize());
  const float m = margin * std::min(screen.x, screen.y);
  engine::ui::Rect free{glm::vec2(m), screen - glm::vec2(m)};
  for (engine::ui::Canvas* canvas : scene.FindAll<engine::ui::Canvas>(true))
    if (canvas->IsRootCanvas()) canvas->UpdateLayout();
  // On a portrait screen the interface takes bands at the top and the bottom; on a landscape
  // one, elements in the outer thirds take columns at the sides and the scene keeps the height.
  const bool landscape = screen.x > screen.y;
  for (KeepClear* keep : scene.FindAll<KeepClear>(true)) {
    auto* rect = keep->GetComponent<engine::ui::RectTransform>();
    if (!rect) continue;
    const engine::ui::Rect r = rect->WorldRect();
    const glm::vec2 c = r.Center();
    if (landscape && c.x < screen.x / 3.0f)
      free.min.x = std::max(free.min.x, r.max.x + m);
    else if (landscape && c.x > screen.x * 2.0f / 3.0f)
      free.max.x = std::min(free.max.x, r.min.x - m);
    else if (c.y >= screen.y * 0.5f)
      free.max.y = std::min(free.max.y, r.min.y - m);
    else
      free.min.y = std::max(free.min.y, r.max.y + m);
  }
  return free;
}

std::vector<Box> LevelFraming::ContentBoxes(engine::Scene& scene) {
  std::vector<Box> boxes;
  for (auto* winch : scene.FindAll<gameplay::KatushkaHandler>(true)) {
    // The box and the button on top of it.
    winch->GetSceneObject().ForEachInHierarchy([&](engine::SceneObject& o) {
      if (o.GetComponent<gameplay::RopeHead>()) return;
      if (auto* box = o.GetComponent<engine::physics::BoxCollider>()) {
        engine::physics::Bounds b = box->GetBounds();
        boxes.push_back({b.min, b.max + glm::vec3(0, 0.12f, 0)});
      }
    });
  }
  for (auto* head : scene.FindAll<gameplay::RopeHead>(true)) {
    const glm::vec3 c = head->GetTransform().Position();
    float r = 0.25f;
    if (auto* sphere = head->GetComponent<engine::physics::SphereCollider>()) r = sphere->GetBounds().Extents().x;
    boxes.push_back({c - glm::vec3(r, kCuffDepth, r), c + glm::vec3(r)});
  }
  for (auto* character : scene.FindAll<character::IKHandler>(true))
    character->GetSceneObject().ForEachInHierarchy([&](engine::SceneObject& o) {
      boxes.push_back(Around(o.GetTransform().Position(), glm::vec3(kLimbRadius)));
    });
  return boxes;
}

bool LevelFraming::Fit(engine::render::Camera& camera, const std::vector<glm::vec3>& points, engine::ui::Rect area,
                       glm::vec3 authoredPosition) {
  if (points.empty()) return false;
  const glm::vec2 screen = engine::render::Camera::ScreenSize();
  if (screen.x <= 0 || screen.y <= 0 || area.Width() <= 0 || area.Height() <= 0) return false;
  engine::Transform& t = camera.GetTransform();
  const glm::quat rotation = t.Rotation();
  const glm::quat inverse = glm::inverse(rotation);
  const float tanHalf = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
  const float aspect = screen.x / screen.y;
  // The area in normalised device units, per unit of depth.
  const glm::vec2 lo = (area.min / screen * 2.0f - 1.0f) * glm::vec2(tanHalf * aspect, tanHalf);
  const glm::vec2 hi = (area.max / screen * 2.0f - 1.0f) * glm::vec2(tanHalf * aspect, tanHalf);
  // Points in the authored camera's axes; the camera moves by `d` along them. A point at local
  // (x, y, z) is inside when lo <= (x - dx, y - dy) / (z - dz) <= hi.
  std::vector<glm::vec3> local;
  local.reserve(points.size());
  float nearest = 1e9f;
  for (const glm::vec3& p : points) {
    local.push_back(inverse * (p - authoredPosition));
    nearest = std::min(nearest, local.back().z);
  }
  const float minDepth = std::max(camera.nearClipPlane, 0.05f) + 0.5f;
  auto solve = [&](float dz, glm::vec2& dLo, glm::vec2& dHi) {
    dLo = glm::vec2(-1e9f);
    dHi = glm::vec2(1e9f);
    for (const glm::vec3& q : local) {
      const float depth = q.z - dz;
      if (depth < minDepth) return false;
      for (int a = 0; a < 2; ++a) {
        dLo[a] = std::max(dLo[a], q[a] - hi[a] * depth);
        dHi[a] = std::min(dHi[a], q[a] - lo[a] * depth);
      }
    }
    return dLo.x <= dHi.x && dLo.y <= dHi.y;
  };
  float dz = 0.0f;
  glm::vec2 dLo, dHi;
  // As close as everything fits: the contents fill the free area's width or its height. The
  // nearest content point bounds how far forward the camera may go.
  const float closest = nearest - minDepth;
  if (!solve(closest, dLo, dHi)) {
    float near = closest, far = closest - 1.0f;
    while (!solve(far, dLo, dHi)) {
      near = far;
      far = closest - 2.0f * (closest - far);
      if (far < -1000.0f) return false;
    }
    for (int i = 0; i < 40; ++i) {
      const float mid = 0.5f * (near + far);
      if (solve(mid, dLo, dHi))
        far = mid;
      else
        near = mid;
    }
    solve(far, dLo, dHi);
    dz = far;
  } else {
    dz = closest;
  }
  const glm::vec2 dxy = 0.5f * (dLo + dHi);
  t.SetPosition(authoredPosition + rotation * glm::vec3(dxy, dz));
  return true;
}

void LevelFraming::Awake() {
  engine::Scene* scene = GetSceneObject().GetScene();
  if (!scene) return;
  for (const Box& b : ContentBoxes(*scene))
    for (int i = 0; i < 8; ++i)
      _points.push_back({(i & 1) ? b.second.x : b.first.x, (i & 2) ? b.second.y : b.first.y, (i & 4) ? b.second.z : b.first.z});
  if (engine::render::Camera* camera = engine::render::Camera::Main()) _authored = camera->GetTransform().Position();
  Refit();
}

void LevelFraming::Refit() {
  engine::render::Camera* camera = engine::render::Camera::Main();
  engine::Scene* scene = GetSceneObject().GetScene();
  if (!camera || !scene) return;
  if (Fit(*camera, _points, FreeArea(*scene, Margin), _authored)) _fitted = camera->GetTransform().Position();
  _fittedSize = engine::Engine::Get().ScreenSize();
}

void LevelFraming::Update() {
  engine::render::Camera* camera = engine::render::Camera::Main();
  if (!camera || engine::Engine::Get().ScreenSize() == _fittedSize) return;
  // Once something else has moved the camera (the win's close-up) it is no longer ours to place.
  if (glm::length(camera->GetTransform().Position() - _fitted) > 1e-4f) return;
  Refit();
}

}  // namespace game::level
