#pragma once
// The game's rope geometry: the path a pull follows and the search for the attach point closest
// to a released rope head. Stateless.

#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Ref.h"

namespace engine {
class Transform;
}
namespace engine::rope {
class Rope;
}
namespace game::character {
class AttachPoint;
}

namespace game::gameplay {

class ExtensionMethods {
 public:
  // The world positions of the rope's active particles, in particle index order. The rope's
  // elements are refreshed first; the solver's positions are in the space of the rope's parent.
  static std::vector<glm::vec3> GetRopePath(engine::rope::Rope& rope);
  // The same into `out` (cleared first), so a pull can reuse one buffer every frame.
  static void GetRopePath(engine::rope::Rope& rope, std::vector<glm::vec3>& out);

  // The point nearest to `target` in full 3D distance; ties go to the earlier element. None for
  // an empty array (or one whose points have all gone).
  static character::AttachPoint* GetClosestAttachmentPoint(const std::vector<engine::Ref<character::AttachPoint>>& points,
                                                           const engine::Transform& target);
  static character::AttachPoint* GetClosestAttachmentPoint(const std::vector<character::AttachPoint*>& points,
                                                           const engine::Transform& target);

  // Calls `action` on every element in order.
  template <class Sequence, class Action>
  static void ForEach(Sequence&& sequence, Action&& action) {
    for (auto&& element : sequence) action(element);
  }
};

}  // namespace game::gameplay
