#pragma once
// Small operations on rigid bodies.

#include <glm/vec3.hpp>

namespace engine::physics {
class Rigidbody;
}

namespace game::util {

// Which axes a rotation's angles are given in: the world's, or the body's own.
enum class Space { World, Self };

class RigidbodyExtensionMethods {
 public:
  // Keeps the speed, points the velocity along `direction` (velocity = direction × speed).
  static void ChangeDirection(engine::physics::Rigidbody& body, const glm::vec3& direction);
  // An immediate velocity change of `jumpForce` along the body's up direction.
  static void Jump(engine::physics::Rigidbody& body, float jumpForce = 5.0f);
  // Constraints: position frozen, rotation free / rotation frozen, position free / all frozen.
  static void FreezePosition(engine::physics::Rigidbody& body);
  static void FreezeRotation(engine::physics::Rigidbody& body);
  static void FreezeAll(engine::physics::Rigidbody& body);
  // Turns the body by Euler degrees: relative to itself the angles are first carried through its
  // local-to-world direction transform; the body then moves to rotation × rotation(angles).
  static void Rotate(engine::physics::Rigidbody& body, float x, float y, float z, Space relativeTo = Space::Self);
  static void Rotate(engine::physics::Rigidbody& body, const glm::vec3& eulerAngles, Space relativeTo = Space::Self);
  // The same with `angle` degrees about `axis` (carried through the direction transform when
  // relative to itself).
  static void Rotate(engine::physics::Rigidbody& body, const glm::vec3& axis, float angle, Space relativeTo = Space::Self);
};

}  // namespace game::util
