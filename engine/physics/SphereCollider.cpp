/*
 * Turns a radius and the object's scale into a Bullet sphere, a volume and world bounds; in each
 * case the largest absolute scale axis decides.
 */
#include "engine/physics/SphereCollider.h"
#include "engine/core/StructureVersion.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/core/Transform.h"

namespace engine::physics {

namespace {
constexpr float kMinRadius = 1e-4f;
float Largest(const glm::vec3& v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }
}  // namespace

void SphereCollider::Describe(data::Kind<SphereCollider>& k) {
  k.Field("Radius", &SphereCollider::_radius).Range(0.0f, 1e6f);
}

void SphereCollider::SetRadius(float radius) {
  // Counted before the equality test, so setting the same radius still advances the epoch but does
  // not mark the shape dirty.
  ++engine::detail::gPhysicsEpoch;
  if (radius == _radius) return;
  _radius = radius;
  MarkShapeDirty();
}

float SphereCollider::WorldRadius() const { return std::abs(_radius) * Largest(GetTransform().LossyScale()); }

std::unique_ptr<btCollisionShape> SphereCollider::MakeShape(const glm::vec3& scale) const {
  // Radius 0.5 at scale (1, -3, 2) gives 1.5; a zero radius or scale gives kMinRadius.
  return std::make_unique<btSphereShape>(std::max(kMinRadius, std::abs(_radius) * Largest(scale)));
}

float SphereCollider::Volume(const glm::vec3& scale) const {
  const float r = std::abs(_radius) * Largest(scale);
  return 4.18879f * r * r * r;
}

Bounds SphereCollider::GetBounds() const {
  const glm::vec3 center = WorldCenter();
  const glm::vec3 r(WorldRadius());
  return Bounds{center - r, center + r};
}

}  // namespace engine::physics
