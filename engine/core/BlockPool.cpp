/*
 * Hands out small blocks in 64-byte size classes from per-thread lists. Allocate takes the block
 * freed last in its class, or else carves one from the current slab. Blocks carry no header, so
 * Free must be given a size of the same class as the one allocated, or the block joins the wrong
 * list.
 */
#include "engine/core/BlockPool.h"

#include <cstdlib>

namespace engine {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

constexpr std::size_t kGranule = 64;
constexpr std::size_t kClasses = 32;  // blocks up to 2 KiB
constexpr std::size_t kSlabBytes = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  FreeBlock* free[kClasses] = {};
  char* slab = nullptr;
  std::size_t slabLeft = 0;
};

thread_local Pool tPool;

// Sizes 1 to 64 give class 0, 65 gives 1 and 2048 gives 31. A size of 0 would wrap around, so
// callers raise it to 1 first.
std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule - 1; }

}  // namespace

void* BlockPool::Allocate(std::size_t size) {
  if (size == 0) size = 1;
  std::size_t c = ClassOf(size);
  if (!kPooled || c >= kClasses) return ::operator new(size);
  Pool& pool = tPool;
  if (FreeBlock* b = pool.free[c]) {
    pool.free[c] = b->next;
    return b;
  }
  const std::size_t bytes = (c + 1) * kGranule;
  if (pool.slabLeft < bytes) {
    // The rest of the old slab is too small for this class; it stays unused.
    pool.slab = static_cast<char*>(::operator new(kSlabBytes, std::align_val_t(kGranule)));
    pool.slabLeft = kSlabBytes;
  }
  void* block = pool.slab;
  pool.slab += bytes;
  pool.slabLeft -= bytes;
  return block;
}

void BlockPool::Free(void* block, std::size_t size) noexcept {
  if (!block) return;
  if (size == 0) size = 1;
  std::size_t c = ClassOf(size);
  if (!kPooled || c >= kClasses) {
    ::operator delete(block);
    return;
  }
  // The link is written into the freed block itself, so the lists need no memory of their own.
  auto* b = static_cast<FreeBlock*>(block);
  b->next = tPool.free[c];
  tPool.free[c] = b;
}

}  // namespace engine
