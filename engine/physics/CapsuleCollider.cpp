/*
 * Turns a radius, height and axis into a capsule's Bullet shape, volume, world segment and bounds.
 * Shape, volume and segment all take their sizes from Scaled, so they agree at a given scale, and
 * the bounds build on the segment. The setters don't touch the shape: they mark it dirty and bump
 * the physics epoch, and the world's next sync rebuilds it.
 */
#include "engine/physics/CapsuleCollider.h"
#include "engine/core/StructureVersion.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/core/Transform.h"

namespace engine::physics {

namespace {
constexpr float kMinCapsuleRadius = 1e-4f;
}

void CapsuleCollider::Describe(data::Kind<CapsuleCollider>& k) {
  k.Field("Radius", &CapsuleCollider::_radius).Range(0.0f, 1e6f);
  k.Field("Height", &CapsuleCollider::_height).Range(0.0f, 1e6f);
  k.Field("Direction", &CapsuleCollider::_direction);
}

void CapsuleCollider::SetRadius(float radius) {
  // Bumped even when the value stays the same, so the world's next Step does a full Sync.
  ++engine::detail::gPhysicsEpoch;
  if (radius == _radius) return;
  _radius = radius;
  MarkShapeDirty();
}

void CapsuleCollider::SetHeight(float height) {
  ++engine::detail::gPhysicsEpoch;
  if (height == _height) return;
  _height = height;
  MarkShapeDirty();
}

void CapsuleCollider::SetDirection(CapsuleDirection direction) {
  ++engine::detail::gPhysicsEpoch;
  if (direction == _direction) return;
  _direction = direction;
  MarkShapeDirty();
}

glm::vec3 CapsuleCollider::LocalAxis() const {
  glm::vec3 axis(0.0f);
  // Relies on X, Y, Z being numbered 0, 1, 2 like the vector's components.
  axis[static_cast<int>(_direction)] = 1.0f;
  return axis;
}

void CapsuleCollider::Scaled(const glm::vec3& scale, float& radius, float& halfSegment) const {
  const int a = static_cast<int>(_direction);
  const glm::vec3 s = glm::abs(scale);
  const float across = std::max(s[(a + 1) % 3], s[(a + 2) % 3]);
  radius = std::max(kMinCapsuleRadius, std::abs(_radius) * across);
  // Radius 0.5, height 2 along Y at scale (2, 3, 1) give radius 1 and half 3 - 1 = 2; a height
  // under two radii gives 0, a sphere.
  halfSegment = std::max(0.0f, 0.5f * std::abs(_height) * s[a] - radius);
}

std::unique_ptr<btCollisionShape> CapsuleCollider::MakeShape(const glm::vec3& scale) const {
  float radius = 0.0f;
  float half = 0.0f;
  Scaled(scale, radius, half);
  switch (_direction) {
    case CapsuleDirection::X:
      return std::make_unique<btCapsuleShapeX>(radius, 2.0f * half);
    case CapsuleDirection::Z:
      return std::make_unique<btCapsuleShapeZ>(radius, 2.0f * half);
    case CapsuleDirection::Y:
      break;
  }
  // Bullet wants the distance between the cap centres, without the caps.
  return std::make_unique<btCapsuleShape>(radius, 2.0f * half);
}

float CapsuleCollider::Volume(const glm::vec3& scale) const {
  float r = 0.0f;
  float half = 0.0f;
  Scaled(scale, r, half);
  // Cylinder plus the two caps as one sphere (4.18879 is 4/3 pi).
  return 3.14159265f * r * r * 2.0f * half + 4.18879f * r * r * r;
}

void CapsuleCollider::WorldSegment(glm::vec3& a, glm::vec3& b, float& radius) const {
  const Transform& t = GetTransform();
  float half = 0.0f;
  Scaled(t.LossyScale(), radius, half);
  const glm::vec3 center = t.TransformPoint(Center());
  // Rotated only, since `half` already includes the scale.
  const glm::vec3 axis = t.Rotation() * LocalAxis();
  a = center - axis * half;
  b = center + axis * half;
}

Bounds CapsuleCollider::GetBounds() const {
  glm::vec3 a, b;
  float radius = 0.0f;
  WorldSegment(a, b, radius);
  return Bounds{glm::min(a, b) - glm::vec3(radius), glm::max(a, b) + glm::vec3(radius)};
}

}  // namespace engine::physics
