#pragma once
// Small operations on queues.

#include <queue>
#include <vector>

namespace game::util {

class QueueExtensionMethods {
 public:
  // Appends every element of `list` to `queue`, in list order; returns the queue.
  template <class T>
  static std::queue<T>& ToQueue(std::queue<T>& queue, const std::vector<T>& list) {
    for (const T& item : list) queue.push(item);
    return queue;
  }
};

}  // namespace game::util
