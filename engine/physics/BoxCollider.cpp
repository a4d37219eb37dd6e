#include "engine/physics/BoxCollider.h"
#include "engine/core/StructureVersion.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/core/Transform.h"

namespace engine::physics {

namespace {
constexpr float kMinHalfExtent = 1e-4f;
}

void BoxCollider::Describe(data::Kind<BoxCollider>& k) {
  // A box has some thickness on every axis and fits in a level many times over.
  k.Field("Size", &BoxCollider::_size).Range(0.001f, 1000.0f);
}

void BoxCollider::SetSize(const glm::vec3& size) {
  // The epoch advances even when the size is unchanged; only a real change dirties the shape.
  ++engine::detail::gPhysicsEpoch;
  if (size == _size) return;
  _size = size;
  MarkShapeDirty();
}

std::unique_ptr<btCollisionShape> BoxCollider::MakeShape(const glm::vec3& scale) const {
  const glm::vec3 half = glm::max(glm::abs(_size) * scale * 0.5f, glm::vec3(kMinHalfExtent));
  auto shape = std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z));
  // Bullet keeps the margin inside a box; a thin box needs a thinner one.
  const float smallest = std::min({half.x, half.y, half.z});
  // A smallest half extent of 0.05 gives a margin of 0.01; from 0.2 upward it stays at 0.04.
  shape->setMargin(std::min(0.04f, 0.2f * smallest));
  return shape;
}

float BoxCollider::Volume(const glm::vec3& scale) const {
  const glm::vec3 s = glm::abs(_size) * scale;
  return s.x * s.y * s.z;
}

Bounds BoxCollider::GetBounds() const {
  const Transform& t = GetTransform();
  const glm::vec3 center = t.TransformPoint(Center());
  const glm::mat3 rotation = glm::mat3_cast(t.Rotation());
  const glm::vec3 half = glm::abs(_size) * glm::abs(t.LossyScale()) * 0.5f;
  glm::vec3 extent(0.0f);
  // Each rotated box axis adds its absolute reach: a unit half-extent cube turned 45 degrees about
  // y reaches 1.414 along x.
  for (int axis = 0; axis < 3; ++axis) extent += glm::abs(rotation[axis]) * half[axis];
  return Bounds{center - extent, center + extent};
}

}  // namespace engine::physics
