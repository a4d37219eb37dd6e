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
#include "game/character/AttachPoint.h"
#include "game/character/IKHandler.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/RopeHead.h"
#include "game/level/KeepClear.h"

namespace game::level {

namespace {

using Box = LevelFraming::Box;

// Around a character's bones: limbs and body are drawn this far around them.
constexpr float kLimbRadius = 0.15f;
// Below a rope head's centre hangs its cuff, this far down.
constexpr float kCuffDepth = 0.45f;

Box Around(glm::vec3 c, glm::vec3 half) { return {c - half, c + half}; }

// Where the segment from `from` to `to` first enters the box, as a fraction of the way, or a
// value above 1 when it misses (slab test).
float SegmentEnters(const glm::vec3& from, const glm::vec3& to, const Box& box) {
  const glm::vec3 d = to - from;
  float t0 = 0.0f, t1 = 1.0f;
  for (int a = 0; a < 3; ++a) {
    if (std::abs(d[a]) < 1e-7f) {
      if (from[a] < box.first[a] || from[a] > box.second[a]) return 2.0f;
      continue;
    }
    float ta = (box.first[a] - from[a]) / d[a], tb = (box.second[a] - from[a]) / d[a];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return 2.0f;
  }
  return t0;
}

bool AnyHidden(const glm::vec3& eye, const std::vector<LevelFraming::Sight>& sights, const std::vector<Box>& occluders) {
  for (const LevelFraming::Sight& s : sights)
    for (size_t i = 0; i < occluders.size(); ++i)
      if (static_cast<int>(i) != s.own && LevelFraming::Hides(eye, s.point, occluders[i])) return true;
  return false;
}

}  // namespace

bool LevelFraming::Hides(const glm::vec3& eye, const glm::vec3& point, const Box& box) {
  // Up to a little short of the point: a box that only touches it leaves it in sight.
  const float distance = glm::distance(eye, point);
  if (distance < 1e-4f) return false;
  const glm::vec3 end = point + (eye - point) * (std::min(0.08f, distance) / distance);
  return SegmentEnters(eye, end, box) <= 1.0f;
}

void LevelFraming::Sights(engine::Scene& scene, std::vector<Sight>& sights, std::vector<Box>& occluders) {
  for (auto* winch : scene.FindAll<gameplay::KatushkaHandler>(true))
    if (auto* box = winch->GetComponent<engine::physics::BoxCollider>()) {
      const engine::physics::Bounds b = box->GetBounds();
      occluders.push_back({b.min, b.max});
      // The top of the box, where its button is pressed.
      sights.push_back({glm::vec3(b.Center().x, b.max.y + 0.05f, b.Center().z), static_cast<int>(occluders.size()) - 1});
    }
  for (auto* head : scene.FindAll<gameplay::RopeHead>(true)) sights.push_back({head->GetTransform().Position(), -1});
  for (auto* character : scene.FindAll<character::IKHandler>(true)) {
    // From the rig itself: the character lists its points only once it has started.
    character->GetSceneObject().ForEachInHierarchy([&](engine::SceneObject& o) {
      if (auto* point = o.GetComponent<character::AttachPoint>()) sights.push_back({point->Position(), -1});
      if (o.Name() == "Head" && !o.GetComponent<gameplay::RopeHead>()) sights.push_back({o.GetTransform().Position(), -1});
    });
  }
}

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
      // Rope heads get their own box in the next loop, one that reaches down over the cuff.
      if (o.GetComponent<gameplay::RopeHead>()) return;
      if (auto* box = o.GetComponent<engine::physics::BoxCollider>()) {
        engine::physics::Bounds b = box->GetBounds();
        boxes.push_back({b.min, b.max + glm::vec3(0, 0.12f, 0)});
      }
    });
  }
  for (auto* head : scene.FindAll<gameplay::RopeHead>(true)) {
    const glm::vec3 c = head->GetTransform().Position();
    // 0.25 serves heads without a sphere collider. The box is uneven: r to the sides and upwards,
    // kCuffDepth downwards.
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
                       glm::vec3 authoredPosition, const std::vector<Sight>& sights, const std::vector<Box>& occluders) {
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
  // nearest content point bounds how far forward the camera may go; on a portrait screen, the
  // shape the levels are authored on, the camera also comes no closer than authored (the
  // authored view is what the levels' solutions and traps are played against there).
  const float closest = screen.x > screen.y ? nearest - minDepth : std::min(0.0f, nearest - minDepth);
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
  const glm::vec3 centred = authoredPosition + rotation * glm::vec3(dxy, dz);
  t.SetPosition(centred);
  if (sights.empty() || !AnyHidden(centred, sights, occluders)) return true;
  // A winch box hides something from the centred place: look for a place that shows it all,
  // the nearest to the centre of the places that fit, backing off step by step.
  constexpr int kGrid = 8;
  const float step = 0.04f * std::max(1.0f, nearest - dz);
  for (int back = 0; back <= 10; ++back) {
    const float z = dz - step * static_cast<float>(back);
    glm::vec2 lo, hi;
    if (!solve(z, lo, hi)) continue;
    const glm::vec2 mid = 0.5f * (lo + hi);
    float best = 1e30f;
    glm::vec3 bestAt(0.0f);
    for (int i = 0; i <= kGrid; ++i)
      for (int j = 0; j <= kGrid; ++j) {
        const glm::vec2 d = lo + (hi - lo) * glm::vec2(i, j) / static_cast<float>(kGrid);
        const glm::vec3 at = authoredPosition + rotation * glm::vec3(d, z);
        const float off = glm::length(d - mid);
        if (off < best && !AnyHidden(at, sights, occluders)) {
          best = off;
          bestAt = at;
        }
      }
    if (best < 1e30f) {
      t.SetPosition(bestAt);
      return true;
    }
  }
  return true;
}

void LevelFraming::Awake() {
  engine::Scene* scene = GetSceneObject().GetScene();
  if (!scene) return;
  for (const Box& b : ContentBoxes(*scene))
    for (int i = 0; i < 8; ++i)
      _points.push_back({(i & 1) ? b.second.x : b.first.x, (i & 2) ? b.second.y : b.first.y, (i & 4) ? b.second.z : b.first.z});
  Sights(*scene, _sights, _occluders);
  if (engine::render::Camera* camera = engine::render::Camera::Main()) _authored = camera->GetTransform().Position();
  Refit();
}

void LevelFraming::Refit() {
  engine::render::Camera* camera = engine::render::Camera::Main();
  engine::Scene* scene = GetSceneObject().GetScene();
  if (!camera || !scene) return;
  if (Fit(*camera, _points, FreeArea(*scene, Margin), _authored, _sights, _occluders)) _fitted = camera->GetTransform().Position();
  _fittedSize = engine::Engine::Get().ScreenSize();
  _fittedInsets = engine::ui::Canvas::SafeAreaInsets();
  _fittedScale = engine::ui::Canvas::InterfaceScale();
}

void LevelFraming::Update() {
  engine::render::Camera* camera = engine::render::Camera::Main();
  // The free area changes with the screen, its safe-area insets and the interface's size.
  if (!camera || (engine::Engine::Get().ScreenSize() == _fittedSize && engine::ui::Canvas::SafeAreaInsets() == _fittedInsets &&
                  engine::ui::Canvas::InterfaceScale() == _fittedScale))
    return;
  // Once something else has moved the camera (the win's close-up) it is no longer ours to place.
  if (glm::length(camera->GetTransform().Position() - _fitted) > 1e-4f) return;
  Refit();
}

}  // namespace game::level
