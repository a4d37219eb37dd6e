#pragma once
// What a ray or sphere cast hit.

#include <glm/glm.hpp>

#include "engine/core/Ref.h"

namespace engine {
class Transform;
}

namespace engine::physics {

class Collider;
class Rigidbody;

struct RaycastHit {
  Ref<Collider> collider;
  Ref<Rigidbody> rigidbody;  // the body that moves the collider; none for a static collider
  glm::vec3 point{0.0f};     // where the shape touched the collider, in world space
  glm::vec3 normal{0.0f};    // the collider's surface normal there
  float distance = 0.0f;     // how far the ray or sphere travelled to the hit

  Transform* GetTransform() const;
};

}  // namespace engine::physics
