#pragma once
// A box collider: `Size` along the object's axes, around `Center`.

#include "engine/physics/Collider.h"

namespace engine::physics {

class BoxCollider : public Collider {
 public:
  const glm::vec3& Size() const { return _size; }
  void SetSize(const glm::vec3& size);

  Bounds GetBounds() const override;
  const char* KindName() const override { return "BoxCollider"; }
  static void Describe(data::Kind<BoxCollider>& k);

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(const glm::vec3& scale) const override;
  float Volume(const glm::vec3& scale) const override;

 private:
  glm::vec3 _size{1.0f};
};

}  // namespace engine::physics
