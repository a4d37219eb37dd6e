#include "game/util/ColliderExtensionMethods.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/SphereCollider.h"

namespace game::util {

namespace {

using engine::physics::Physics;
using engine::physics::RaycastHit;

// Surface normals come out of the physics world with float noise: a slope built at exactly the
// limit must still read as at the limit, not a hair below it.
constexpr double kSlopeToleranceDegrees = 1e-3;

// Angle between two directions in degrees, in double precision.
double AngleDegrees(const glm::vec3& a, const glm::vec3& b) {
  const glm::dvec3 da(a), db(b);
  const double lengths = glm::length(da) * glm::length(db);
  if (!(lengths > 0.0)) return 0.0;
  const double c = std::clamp(glm::dot(da, db) / lengths, -1.0, 1.0);
  return glm::degrees(std::acos(c));
}

bool Cast(const engine::physics::Collider& collider, const glm::vec3& origin, const glm::vec3& direction, float reach,
          RaycastHit& hit) {
  if (engine::Scene* scene = collider.GetScene())
    return Physics::Raycast(*scene, origin, direction, hit, reach, Physics::kAllLayers,
                            engine::physics::QueryTriggerInteraction::Ignore);
  return Physics::Raycast(origin, direction, hit, reach, Physics::kAllLayers);
}

// The ray of step 3. Its origin sits only 0.01 above the ground a body rests on, and the world's
// ray test misses surfaces that close to where a ray starts; so the ray starts a little further
// back (inside the body itself, which a ray starting in it never reports) and the lead is taken
// off the distance. A hit within the lead lies above the real origin, where the real ray would
// not look: then the real ray is cast as it is.
bool CastDown(const engine::physics::Collider& collider, const glm::vec3& origin, const glm::vec3& down, float reach,
              RaycastHit& hit) {
  constexpr float kLead = 0.05f;
  if (Cast(collider, origin - down * kLead, down, reach + kLead, hit) && hit.distance >= kLead) {
    hit.distance -= kLead;
    return true;
  }
  return Cast(collider, origin, down, reach, hit);
}

bool Grounded(const engine::physics::Collider& collider, const glm::vec3& localBottom, float radius, float slopeLimit) {
  const engine::Transform& t = collider.GetTransform();
  // 1, 2: the lowest point and the radius in world units.
  const glm::vec3 bottom = t.TransformPoint(localBottom);
  const float worldRadius = glm::length(t.TransformVector(glm::vec3(radius, 0, 0)));
  // 3: a ray from just above the bottom, straight down the object's axis.
  const glm::vec3 up = t.Up();
  const glm::vec3 origin = bottom + up * 0.01f;
  const float reach = 5.0f * worldRadius;
  RaycastHit hit;
  if (!CastDown(collider, origin, -up, reach, hit)) return false;
  // 4: too steep.
  const double angle = AngleDegrees(hit.normal, up);
  if (angle >= static_cast<double>(slopeLimit) - kSlopeToleranceDegrees) return false;
  // 5: close enough for the round bottom to rest on that slope.
  const double limit = worldRadius / std::cos(glm::radians(angle)) - worldRadius + 0.02;
  return hit.distance < limit;
}

}  // namespace

bool ColliderExtensionMethods::IsGrounded(const engine::physics::CapsuleCollider& collider, float slopeLimit) {
  const float half = std::max(collider.Height(), 2.0f * collider.Radius()) * 0.5f;
  return Grounded(collider, collider.Center() - glm::vec3(0, half, 0), collider.Radius(), slopeLimit);
}

bool ColliderExtensionMethods::IsGrounded(const engine::physics::SphereCollider& collider, float slopeLimit) {
  return Grounded(collider, collider.Center() - glm::vec3(0, collider.Radius(), 0), collider.Radius(), slopeLimit);
}

}  // namespace game::util
