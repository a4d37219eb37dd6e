/*
 * Samples a rope's particles as a world-space path and finds the attach point nearest to a
 * transform. Both closest-point overloads share one template, which the Raw helpers let read plain
 * pointers and Refs alike.
 */
#include "game/gameplay/ExtensionMethods.h"

#include <glm/geometric.hpp>

#include "engine/core/Transform.h"
#include "engine/rope/Rope.h"
#include "game/character/AttachPoint.h"

namespace game::gameplay {

std::vector<glm::vec3> ExtensionMethods::GetRopePath(engine::rope::Rope& rope) {
  std::vector<glm::vec3> out;
  GetRopePath(rope, out);
  return out;
}

void ExtensionMethods::GetRopePath(engine::rope::Rope& rope, std::vector<glm::vec3>& out) {
  out.clear();
  // The refresh must come before the positions are read, or the path could show outdated elements.
  rope.RefreshElements();
  const std::vector<glm::vec4>& positions = rope.ParticlePositions();
  const int count = static_cast<int>(positions.size());
  out.reserve(positions.size());
  for (int i = 0; i < count; ++i) {
    // Inactive particles are skipped, so an index into the path is not necessarily a particle
    // index.
    if (rope.ParticleActive(i)) out.emplace_back(positions[i].x, positions[i].y, positions[i].z);
  }
  // A rope without a parent needs no conversion, as its solver positions are already in world
  // space.
  if (const engine::Transform* parent = rope.GetTransform().Parent()) {
    for (glm::vec3& p : out) p = parent->TransformPoint(p);
  }
}

namespace {

character::AttachPoint* Raw(character::AttachPoint* p) { return p; }
character::AttachPoint* Raw(const engine::Ref<character::AttachPoint>& p) { return p.Get(); }

template <class Points>
character::AttachPoint* Closest(const Points& points, const engine::Transform& target) {
  character::AttachPoint* best = nullptr;
  float bestDistance = 0.0f;
  const glm::vec3 at = target.Position();
  for (const auto& entry : points) {
    character::AttachPoint* point = Raw(entry);
    // Empty entries are passed over, so a list holding nothing else yields null.
    if (!point) continue;
    const float distance = glm::distance(point->GetTransform().Position(), at);
    // The first valid point is taken whatever its distance, so the initial 0 is never compared.
    // The strict comparison keeps the earlier point on a tie.
    if (!best || distance < bestDistance) {
      best = point;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

character::AttachPoint* ExtensionMethods::GetClosestAttachmentPoint(
    const std::vector<engine::Ref<character::AttachPoint>>& points, const engine::Transform& target) {
  return Closest(points, target);
}

character::AttachPoint* ExtensionMethods::GetClosestAttachmentPoint(const std::vector<character::AttachPoint*>& points,
                                                                    const engine::Transform& target) {
  return Closest(points, target);
}

}  // namespace game::gameplay
