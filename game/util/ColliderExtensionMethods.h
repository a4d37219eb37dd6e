#pragma once
// Whether a round-bottomed body stands on ground it could walk on.
//
// IsGrounded casts a ray from just above the collider's lowest point straight down its own
// down axis, five radii long, against every layer. Ground steeper than (or exactly at)
// `slopeLimit` degrees never counts. On gentler ground the bottom of a round shape resting on a
// slope of angle a sits radius / cos(a) - radius above the surface along the ray, so the hit must
// be nearer than that plus a small allowance (0.02) for the body to count as standing.

namespace engine::physics {
class CapsuleCollider;
class SphereCollider;
}  // namespace engine::physics

namespace game::util {

class ColliderExtensionMethods {
 public:
  static bool IsGrounded(const engine::physics::CapsuleCollider& collider, float slopeLimit = 45.0f);
  static bool IsGrounded(const engine::physics::SphereCollider& collider, float slopeLimit = 45.0f);
};

}  // namespace game::util
