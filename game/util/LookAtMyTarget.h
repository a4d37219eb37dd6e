#pragma once
// Turning a transform towards a point a little at a time.

#include <glm/vec3.hpp>

namespace engine {
class Transform;
}

namespace game::util {

class LookAtMyTarget {
 public:
  // Sets the rotation to the spherical blend, by `rotationDeltaTime` (0 … 1), from the current
  // rotation to the one whose forward looks from the transform's position at `target` (world up
  // kept up). A target at the transform's own position leaves it as it is.
  static void LookAtThis(engine::Transform& lookingTransform, const glm::vec3& target, float rotationDeltaTime);
};

}  // namespace game::util
