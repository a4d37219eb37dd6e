/*
 * Sorts scene objects by distance from a point, measuring each distance once up front instead of
 * inside the comparison.
 */
#include "game/util/ListExtensionMethods.h"

#include "engine/core/SceneObject.h"

namespace game::util {

std::vector<engine::SceneObject*> ListExtensionMethods::SortByDistance(const std::vector<engine::SceneObject*>& objects,
                                                                       const glm::vec3& mesureFrom) {
  std::vector<std::pair<float, engine::SceneObject*>> keyed;
  keyed.reserve(objects.size());
  // Every entry is dereferenced here, so the list must hold no null pointers.
  for (engine::SceneObject* o : objects) keyed.emplace_back(glm::distance(o->GetTransform().Position(), mesureFrom), o);
  // Compares distances alone; comparing whole pairs would order ties by pointer.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<engine::SceneObject*> sorted;
  sorted.reserve(keyed.size());
  for (auto& [distance, o] : keyed) sorted.push_back(o);
  return sorted;
}

}  // namespace game::util
