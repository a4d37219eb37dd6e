/*
 * Builds the rotation that faces the target, then turns part of the way to it.
 */
#include "game/util/LookAtMyTarget.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"

namespace game::util {

void LookAtMyTarget::LookAtThis(engine::Transform& lookingTransform, const glm::vec3& target,
                                float rotationDeltaTime) {
  glm::vec3 dir = target - lookingTransform.Position();
  const float length = glm::length(dir);
  // Written as a negation so that a NaN length also returns here, before the division.
  if (!(length > 1e-6f)) return;
  dir /= length;
  glm::vec3 up(0, 1, 0);
  // Within about 0.8 degrees of vertical the cross product below nears zero and cannot be
  // normalised reliably, so another up is used.
  if (std::abs(glm::dot(dir, up)) > 0.9999f) up = glm::vec3(0, 0, 1);
  // Columns right, up, forward with forward = +z, as the engine's transforms look.
  const glm::vec3 right = glm::normalize(glm::cross(up, dir));
  const glm::quat look = glm::quat_cast(glm::mat3(right, glm::cross(dir, right), dir));
  // A share of the remaining turn: 0.25 covers a quarter of it.
  const float t = std::clamp(rotationDeltaTime, 0.0f, 1.0f);
  lookingTransform.SetRotation(glm::normalize(glm::slerp(lookingTransform.Rotation(), look, t)));
}

}  // namespace game::util
