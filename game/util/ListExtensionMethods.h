#pragma once
// Small operations on lists. Random picks draw from the running engine's seeded generator.
//
// The vector sorts keep a list's identity the way the template's callers expect: a list of
// fewer than two vectors comes back as the very same list object, a longer one as a new sorted
// list. Lists are therefore passed to them as shared lists (std::shared_ptr).

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Random.h"
#include "game/util/UtilRandom.h"

namespace engine {
class SceneObject;
}

namespace game::util {

class ListExtensionMethods {
 public:
  using Vector3List = std::shared_ptr<std::vector<glm::vec3>>;

  // A new list of the objects by ascending distance from `mesureFrom`; equal distances keep their order.
  static std::vector<engine::SceneObject*> SortByDistance(const std::vector<engine::SceneObject*>& objects,
                                                          const glm::vec3& mesureFrom);

  // Fewer than two elements: the same list. Otherwise a new list sorted ascending by x (y, z),
  // equal keys keeping their order.
  static Vector3List SortListV3X(const Vector3List& list) { return SortBy(list, 0); }
  static Vector3List SortListV3Y(const Vector3List& list) { return SortBy(list, 1); }
  static Vector3List SortListV3Z(const Vector3List& list) { return SortBy(list, 2); }

  // The element at a uniformly random index. Throws std::out_of_range on an empty list.
  template <class T>
  static const T& GetRandomItem(const std::vector<T>& list) {
    return list[RandomIndex(list.size(), "GetRandomItem")];
  }
  template <class T>
  static T& GetRandomItem(std::vector<T>& list) {
    return list[RandomIndex(list.size(), "GetRandomItem")];
  }
  // Removes and returns the element at a uniformly random index. Throws std::out_of_range on an empty list.
  template <class T>
  static T RemoveRandomItem(std::vector<T>& list) {
    const std::size_t i = RandomIndex(list.size(), "RemoveRandomItem");
    T item = std::move(list[i]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    return item;
  }

  // Takes the element at `oldIndex` out and puts it back at `newIndex`, or at newIndex - 1 when it
  // came from before that place (so 1 → 3 in five elements lands at 2). Indices that do not fit
  // throw std::out_of_range and leave the list as it was.
  template <class T>
  static void Move(std::vector<T>& list, int oldIndex, int newIndex) {
    const int count = static_cast<int>(list.size());
    if (oldIndex < 0 || oldIndex >= count)
      throw std::out_of_range("Move: old index " + std::to_string(oldIndex) + " is outside the list of " +
                              std::to_string(count));
    const int target = oldIndex < newIndex ? newIndex - 1 : newIndex;
    if (target < 0 || target > count - 1)
      throw std::out_of_range("Move: new index " + std::to_string(newIndex) + " is outside the list of " +
                              std::to_string(count));
    T item = std::move(list[static_cast<std::size_t>(oldIndex)]);
    list.erase(list.begin() + oldIndex);
    list.insert(list.begin() + target, std::move(item));
  }
  // The same, taking the element's first index. Throws std::invalid_argument when it is not in the list.
  // (On a list of ints a Move with two ints always means indices.)
  template <class T>
    requires(!std::is_same_v<T, int>)
  static void Move(std::vector<T>& list, const T& item, int newIndex) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) throw std::invalid_argument("Move: the element is not in the list");
    Move(list, static_cast<int>(it - list.begin()), newIndex);
  }

  // Shuffles in place with a newly seeded generator (seeded from the engine's, so runs repeat):
  // for i from count down to 2, swaps the element at a random index below i with the one at i - 1.
  template <class T>
  static void ShuffleList(std::vector<T>& list) {
    engine::Random random(UtilRandom().Next());
    for (std::size_t i = list.size(); i > 1; --i) {
      const auto j = static_cast<std::size_t>(random.Range(0, static_cast<int>(i)));
      std::swap(list[j], list[i - 1]);
    }
  }

 private:
  static Vector3List SortBy(const Vector3List& list, int axis) {
    if (!list || list->size() < 2) return list;
    auto sorted = std::make_shared<std::vector<glm::vec3>>(*list);
    std::stable_sort(sorted->begin(), sorted->end(),
                     [axis](const glm::vec3& a, const glm::vec3& b) { return a[axis] < b[axis]; });
    return sorted;
  }
  static std::size_t RandomIndex(std::size_t count, const char* what) {
    if (count == 0) throw std::out_of_range(std::string(what) + ": the list is empty");
    return static_cast<std::size_t>(UtilRandom().Range(0, static_cast<int>(count)));
  }
};

}  // namespace game::util
