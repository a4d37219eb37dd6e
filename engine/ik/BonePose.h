#pragma once
// A bone's placement: a position and a rotation, relative to its parent bone or in the world.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine::ik {

struct BonePose {
  glm::vec3 Position{0.0f};
  glm::quat Rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// parent * local: the child's pose in the parent's space.
inline BonePose Compose(const BonePose& parent, const BonePose& local) {
  return {parent.Position + parent.Rotation * local.Position, parent.Rotation * local.Rotation};
}

// The pose of `world` seen from `parent` (both in the same space).
inline BonePose Relative(const BonePose& parent, const BonePose& world) {
  glm::quat inv = glm::inverse(parent.Rotation);
  return {inv * (world.Position - parent.Position), inv * world.Rotation};
}

}  // namespace engine::ik
