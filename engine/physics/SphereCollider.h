#pragma once
// A sphere collider of `Radius` around `Center`; the largest axis of the object's scale scales it.

#include "engine/physics/Collider.h"

namespace engine::physics {

class SphereCollider : public Collider {
 public:
  float Radius() const { return _radius; }
  void SetRadius(float radius);
  // The radius in world units.
  float WorldRadius() const;

  Bounds GetBounds() const override;
  const char* KindName() const override { return "SphereCollider"; }
  static void Describe(data::Kind<SphereCollider>& k);

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(const glm::vec3& scale) const override;
  float Volume(const glm::vec3& scale) const override;

 private:
  float _radius = 0.5f;
};

}  // namespace engine::physics
