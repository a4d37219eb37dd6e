/*
 * Steers, launches, constrains and turns a body through its own setters, keeping no state here.
 * The three-float Rotate packs its angles and forwards to the Euler overload. That overload and
 * the axis one each build a quaternion and hand the product to MoveRotation.
 */
#include "game/util/RigidbodyExtensionMethods.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"

namespace game::util {

using engine::physics::Rigidbody;
using engine::physics::RigidbodyConstraints;

// The speed is multiplied by the length of `direction`, so pass a unit vector to keep it: at speed
// 3, (0, 2, 0) gives 6.
void RigidbodyExtensionMethods::ChangeDirection(Rigidbody& body, const glm::vec3& direction) {
  body.SetVelocity(direction * glm::length(body.Velocity()));
}

void RigidbodyExtensionMethods::Jump(Rigidbody& body, float jumpForce) {
  body.AddForce(body.GetTransform().Up() * jumpForce, engine::physics::ForceMode::VelocityChange);
}

void RigidbodyExtensionMethods::FreezePosition(Rigidbody& body) { body.SetConstraints(RigidbodyConstraints::FreezePosition); }
void RigidbodyExtensionMethods::FreezeRotation(Rigidbody& body) { body.SetConstraints(RigidbodyConstraints::FreezeRotation); }
void RigidbodyExtensionMethods::FreezeAll(Rigidbody& body) { body.SetConstraints(RigidbodyConstraints::FreezeAll); }

void RigidbodyExtensionMethods::Rotate(Rigidbody& body, float x, float y, float z, Space relativeTo) {
  Rotate(body, glm::vec3(x, y, z), relativeTo);
}

void RigidbodyExtensionMethods::Rotate(Rigidbody& body, const glm::vec3& eulerAngles, Space relativeTo) {
  glm::vec3 angles = eulerAngles;
  if (relativeTo == Space::Self) angles = body.GetTransform().TransformDirection(angles);
  body.MoveRotation(body.Rotation() * engine::EulerToQuat(angles));
}

void RigidbodyExtensionMethods::Rotate(Rigidbody& body, const glm::vec3& axis, float angle, Space relativeTo) {
  glm::vec3 a = axis;
  if (relativeTo == Space::Self) a = body.GetTransform().TransformDirection(a);
  const float length = glm::length(a);
  // Written as a negated test so that a NaN length also returns here; dividing by zero below would
  // put NaN into the rotation.
  if (!(length > 0.0f)) return;  // no axis, no turn
  body.MoveRotation(body.Rotation() * glm::angleAxis(glm::radians(angle), a / length));
}

}  // namespace game::util
