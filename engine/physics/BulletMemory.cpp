#include "engine/physics/BulletMemory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace engine::physics::bullet_memory {

namespace {

// Every block carries a header of 16 bytes just before it: its size class, or for a block from the
// heap the address the heap gave. Slabs and headers keep 16-byte steps, so blocks are aligned as
// Bullet's vector types need.
constexpr std::size_t kHeader = 16;
constexpr std::size_t kSmallest = 32;
constexpr int kClasses = 8;  // 32 to 4096 bytes
constexpr std::uint64_t kFromHeap = ~0ull;

struct Header {
  std::uint64_t cls;  // the size class, or kFromHeap
  std::uint64_t raw;  // for a block from the heap: what to give back
};
static_assert(sizeof(Header) == kHeader);

struct FreeBlock {
  FreeBlock* next;
};

struct Pools {
  std::mutex mutex;
  FreeBlock* free[kClasses] = {};
  long long freeCount[kClasses] = {};
  long long heapRequests = 0;
};

// Never destroyed: Bullet objects of static lifetime may give their memory back after main.
Pools& ThePools() {
  static Pools* pools = new Pools;
  return *pools;
}

std::size_t ClassSize(int c) { return kSmallest << c; }

int ClassFor(std::size_t size) {
  for (int c = 0; c < kClasses; ++c)
    if (size <= ClassSize(c)) return c;
  return -1;
}

// Adds `blocks` blocks of class `c` from one slab; the pools' lock is held.
void Refill(Pools& p, int c, long long blocks) {
  const std::size_t stride = kHeader + ClassSize(c);
  char* slab = static_cast<char*>(std::malloc(stride * static_cast<std::size_t>(blocks)));
  if (slab == nullptr) return;
  ++p.heapRequests;
  for (long long i = 0; i < blocks; ++i) {
    char* at = slab + static_cast<std::size_t>(i) * stride;
    reinterpret_cast<Header*>(at)->cls = static_cast<std::uint64_t>(c);
    auto* block = reinterpret_cast<FreeBlock*>(at + kHeader);
    block->next = p.free[c];
    p.free[c] = block;
  }
  p.freeCount[c] += blocks;
}

// A slab's worth: about 16 KB, at least 8 blocks.
long long SlabBlocks(int c) { return std::max<long long>(8, 16384 / static_cast<long long>(kHeader + ClassSize(c))); }

void* FromHeap(std::size_t size, std::size_t alignment) {
  alignment = std::max<std::size_t>(alignment, 16);
  char* raw = static_cast<char*>(std::malloc(size + kHeader + alignment));
  if (raw == nullptr) return nullptr;
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(raw) + kHeader;
  char* block = reinterpret_cast<char*>((first + alignment - 1) / alignment * alignment);
  Header* h = reinterpret_cast<Header*>(block - kHeader);
  h->cls = kFromHeap;
  h->raw = reinterpret_cast<std::uintptr_t>(raw);
  std::lock_guard<std::mutex> lock(ThePools().mutex);
  ++ThePools().heapRequests;
  return block;
}

void* Allocate(std::size_t size, int alignment) {
  const int c = alignment <= 16 ? ClassFor(size) : -1;
  if (c < 0) return FromHeap(size, static_cast<std::size_t>(std::max(alignment, 16)));
  Pools& p = ThePools();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.free[c] == nullptr) Refill(p, c, SlabBlocks(c));
  FreeBlock* block = p.free[c];
  if (block == nullptr) return nullptr;
  p.free[c] = block->next;
  --p.freeCount[c];
  return block;
}

void Release(void* memory) {
  if (memory == nullptr) return;
  Header* h = reinterpret_cast<Header*>(static_cast<char*>(memory) - kHeader);
  if (h->cls == kFromHeap) {
    std::free(reinterpret_cast<void*>(static_cast<std::uintptr_t>(h->raw)));
    return;
  }
  const int c = static_cast<int>(h->cls);
  Pools& p = ThePools();
  std::lock_guard<std::mutex> lock(p.mutex);
  auto* block = static_cast<FreeBlock*>(memory);
  block->next = p.free[c];
  p.free[c] = block;
  ++p.freeCount[c];
}

void* AllocateAligned(std::size_t size, int alignment) { return Allocate(size, alignment); }
void* AllocatePlain(std::size_t size) { return Allocate(size, 16); }

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define RP_BULLET_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RP_BULLET_HEAP 1
#endif
#endif

void Install() {
#ifdef RP_BULLET_HEAP
  // The address sanitizer watches Bullet's blocks one by one only when they come from the heap.
  return;
#endif
  static const bool installed = [] {
    btAlignedAllocSetCustomAligned(&AllocateAligned, &Release);
    btAlignedAllocSetCustom(&AllocatePlain, &Release);
    return true;
  }();
  (void)installed;
}

void Reserve(int blocks) {
  Pools& p = ThePools();
  std::lock_guard<std::mutex> lock(p.mutex);
  for (int c = 0; c < kClasses; ++c) {
    const long long wanted = c < kClasses - 3 ? blocks : std::max(1, blocks / 4);
    if (p.freeCount[c] < wanted) Refill(p, c, std::max(wanted - p.freeCount[c], SlabBlocks(c)));
  }
}

Figures Count() {
  Pools& p = ThePools();
  std::lock_guard<std::mutex> lock(p.mutex);
  Figures f;
  f.heapRequests = p.heapRequests;
  for (long long n : p.freeCount) f.freeBlocks += n;
  return f;
}

// Before main, so that every block Bullet ever frees is one of ours.
namespace {
const bool gInstalledAtStart = (Install(), true);
}

}  // namespace engine::physics::bullet_memory
