#pragma once
// A capsule collider around `Center`: `Height` is the whole length tip to tip along the
// `Direction` axis of the object (never less than twice the radius), `Radius` that of its caps.

#include "engine/data/FieldCodec.h"
#include "engine/physics/Collider.h"

namespace engine::physics {

enum class CapsuleDirection { X, Y, Z };
RP_ENUM_NAMES(CapsuleDirection, "X", "Y", "Z")

class CapsuleCollider : public Collider {
 public:
  float Radius() const { return _radius; }
  void SetRadius(float radius);
  float Height() const { return _height; }
  void SetHeight(float height);
  CapsuleDirection Direction() const { return _direction; }
  void SetDirection(CapsuleDirection direction);
  // The capsule's axis in the object's space.
  glm::vec3 LocalAxis() const;
  // World end points of the capsule's inner segment and its world radius.
  void WorldSegment(glm::vec3& a, glm::vec3& b, float& radius) const;

  Bounds GetBounds() const override;
  const char* KindName() const override { return "CapsuleCollider"; }
  static void Describe(data::Kind<CapsuleCollider>& k);

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(const glm::vec3& scale) const override;
  float Volume(const glm::vec3& scale) const override;

 private:
  // Radius and inner half length at this lossy scale.
  void Scaled(const glm::vec3& scale, float& radius, float& halfSegment) const;

  float _radius = 0.5f;
  float _height = 2.0f;
  CapsuleDirection _direction = CapsuleDirection::Y;
};

}  // namespace engine::physics
