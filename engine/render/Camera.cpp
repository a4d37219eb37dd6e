/*
 * Converts between world, viewport and screen space and picks the main camera. Screen points are
 * divided by the screen size to become viewport points, which ViewportDirection turns into
 * camera-space directions; the transform's rotation and position then carry them into the world.
 * World points take the reverse path. The view and projection matrices serve drawing, while the
 * point conversions work from the same transform and field of view without them.
 */
#include "engine/render/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/KindCast.h"
#include "engine/core/Scene.h"

namespace engine::render {

namespace {
// The main camera, found once and kept until a camera is enabled or disabled or the scenes
// change shape (objects added, moved, retagged or destroyed).
struct MainCache {
  Engine* engine = nullptr;
  unsigned long long structure = ~0ull;
  unsigned long long epoch = ~0ull;
  Camera* camera = nullptr;
};
thread_local MainCache gMain;
thread_local unsigned long long gCameraEpoch = 0;
}  // namespace

void Camera::OnEnable() { ++gCameraEpoch; }
void Camera::OnDisable() { ++gCameraEpoch; }

Camera* Camera::Main() {
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  // A null result is cached as well, so a scene without a main camera is not searched again until
  // one of the three keys changes.
  if (gMain.engine == engine && gMain.structure == Scene::StructureVersion() && gMain.epoch == gCameraEpoch)
    return gMain.camera;
  // Hierarchy order, active objects only, searched in place (nothing collected on the heap).
  Camera* found = nullptr;
  for (auto& scene : engine->Scenes().LoadedScenes()) {
    scene->ForEachObject(
        [&](SceneObject& o) {
          if (found || o.IsDestroyed() || o.Tag() != "MainCamera") return;
          for (auto& c : o.Components())
            if (auto* cam = KindCast<Camera>(c.get()); cam && !cam->IsDestroyed() && cam->IsActiveAndEnabled()) {
              found = cam;
              return;
            }
        },
        false);
    if (found) break;
  }
  gMain = {engine, Scene::StructureVersion(), gCameraEpoch, found};
  return found;
}

glm::vec2 Camera::ScreenSize() {
  Engine* engine = Engine::Current();
  glm::ivec2 s = engine ? engine->ScreenSize() : glm::ivec2(540, 960);
  // At least one pixel each way keeps Aspect and the screen-to-viewport divisions from dividing by
  // zero.
  return glm::vec2(std::max(1, s.x), std::max(1, s.y));
}

float Camera::Aspect() const {
  glm::vec2 s = ScreenSize();
  return s.x / s.y;
}

glm::mat4 Camera::ViewMatrix() const {
  // Rotation and position only: a scaled camera object does not distort the view.
  const Transform& t = GetTransform();
  glm::mat4 world = glm::translate(glm::mat4(1.0f), t.Position()) * glm::mat4_cast(t.Rotation());
  // The object looks along +z but GL looks along -z, so z is negated after the inverse: a point 5
  // units ahead ends at view z -5.
  return glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(world);
}

glm::mat4 Camera::ProjectionMatrix() const {
  // A near plane of zero or a far plane not beyond the near one would make the projection
  // degenerate, so near is at least 0.0001 and far at least 0.1% beyond it.
  float n = std::max(1e-4f, nearClipPlane);
  float f = std::max(n * 1.001f, farClipPlane);
  return glm::perspective(glm::radians(glm::clamp(fieldOfView, 1e-3f, 179.0f)), Aspect(), n, f);
}

// Divides by depth times the half-height of the view at depth 1. With a 60 degree field of view
// that is about 0.577, so a point 10 ahead and 5.77 up gets y = 1, the top edge.
glm::vec3 Camera::WorldToViewportPoint(const glm::vec3& world) const {
  glm::vec3 local = glm::inverse(GetTransform().Rotation()) * (world - GetTransform().Position());
  float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  float z = local.z;
  // Points behind the camera project mirrored, as usual; z tells them apart.
  float w = std::abs(z) < 1e-12f ? 1e-12f : z;
  glm::vec2 ndc(local.x / (w * tanHalf * Aspect()), local.y / (w * tanHalf));
  return glm::vec3(ndc * 0.5f + 0.5f, z);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
  glm::vec3 v = WorldToViewportPoint(world);
  return glm::vec3(glm::vec2(v) * ScreenSize(), v.z);
}

glm::vec3 Camera::ViewportDirection(glm::vec2 viewport) const {
  float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  glm::vec2 ndc = viewport * 2.0f - 1.0f;
  return glm::vec3(ndc.x * tanHalf * Aspect(), ndc.y * tanHalf, 1.0f);
}

// The direction has z = 1, so scaling it by the depth gives a distance along the forward axis, not
// along the slanted line to the point.
glm::vec3 Camera::ViewportToWorldPoint(const glm::vec3& viewport) const {
  glm::vec3 local = ViewportDirection(glm::vec2(viewport)) * viewport.z;
  return GetTransform().Position() + GetTransform().Rotation() * local;
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
  return ViewportToWorldPoint(glm::vec3(glm::vec2(screen) / ScreenSize(), screen.z));
}

Ray Camera::ScreenPointToRay(const glm::vec2& screen) const {
  glm::vec3 dir = ViewportDirection(screen / ScreenSize());
  glm::quat r = GetTransform().Rotation();
  Ray ray;
  // The unnormalized direction is used here so that the origin lies on the flat near plane; only
  // the ray's direction gets unit length.
  ray.origin = GetTransform().Position() + r * (dir * nearClipPlane);
  ray.direction = glm::normalize(r * dir);
  return ray;
}

void Camera::Describe(data::Kind<Camera>& k) {
  k.Field("FieldOfView", &Camera::fieldOfView).Range(1.0f, 179.0f);
  k.Field("NearClipPlane", &Camera::nearClipPlane).Range(0.0001f, 100000.0f);
  k.Field("FarClipPlane", &Camera::farClipPlane).Range(0.001f, 1000000.0f);
  k.Field("ClearFlags", &Camera::clearFlags);
  k.Field("BackgroundColor", &Camera::backgroundColor);
  k.Field("SkyTopColor", &Camera::skyTopColor);
  k.Field("SkyHorizonColor", &Camera::skyHorizonColor);
  k.Field("Depth", &Camera::depth);
  k.Field("CullingMask", &Camera::cullingMask);
}

}  // namespace engine::render
