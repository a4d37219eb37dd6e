#pragma once
// Small blocks for objects the frame makes and unmakes all the time (frame task states and
// coroutine frames): free lists by size class, carved from slabs, so that once a level has
// warmed up, starting a task takes no trip to the heap, and blocks made one after another lie
// side by side in memory. Blocks above the largest class go to the heap as usual.
//
// Per thread; a block freed on another thread joins that thread's lists. Slabs are kept for the
// life of the program. Under the address sanitizer every block comes from the heap, so that the
// sanitizer still sees each one's life.

#include <cstddef>
#include <memory>
#include <new>

namespace engine {

class BlockPool {
 public:
  static void* Allocate(std::size_t size);
  static void Free(void* block, std::size_t size) noexcept;
};

// A standard allocator over the pool, for allocate_shared.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(BlockPool::Allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { BlockPool::Free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const {
    return true;
  }
};

}  // namespace engine
