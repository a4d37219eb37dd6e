// Bullet's blocks come from the pools: a freed block serves the next request of its size, blocks
// are aligned for Bullet's vector types, large or over-aligned blocks come from the heap, and
// after a reserve a burst of contacts takes nothing from the heap.

#include <gtest/gtest.h>

#include <LinearMath/btAlignedAllocator.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/physics/BulletMemory.h"

namespace bm = engine::physics::bullet_memory;

namespace {

bool Pooled() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#endif
#endif
  return true;
}

TEST(BulletMemory, BlocksAreAlignedUsableAndReused) {
  if (!Pooled()) GTEST_SKIP() << "the sanitized build gives Bullet the heap";
  struct Case {
    std::size_t size;
    int alignment;
  };
  const Case cases[] = {{1, 16}, {32, 16}, {33, 16}, {1000, 16}, {4096, 16}, {4097, 16}, {100000, 16}, {64, 64}};
  for (const Case& c : cases) {
    void* a = btAlignedAlloc(c.size, c.alignment);
    ASSERT_NE(a, nullptr) << c.size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % static_cast<std::uintptr_t>(c.alignment), 0u) << c.size;
    std::memset(a, 0xab, c.size);
    void* b = btAlignedAlloc(c.size, c.alignment);
    EXPECT_NE(a, b) << c.size;
    std::memset(b, 0xcd, c.size);
    EXPECT_EQ(static_cast<unsigned char*>(a)[c.size - 1], 0xab) << "blocks overlap, size " << c.size;
    btAlignedFree(b);
    if (c.size <= 4096 && c.alignment <= 16) {
      void* again = btAlignedAlloc(c.size, c.alignment);
      EXPECT_EQ(again, b) << "a freed block serves the next request of its size, " << c.size;
      btAlignedFree(again);
    }
    btAlignedFree(a);
  }
}

TEST(BulletMemory, AfterAReserveABurstTakesNothingFromTheHeap) {
  if (!Pooled()) GTEST_SKIP() << "the sanitized build gives Bullet the heap";
  bm::Reserve(200);
  const bm::Figures before = bm::Count();
  std::vector<void*> blocks;
  for (int i = 0; i < 200; ++i)
    for (std::size_t size : {24u, 100u, 500u}) blocks.push_back(btAlignedAlloc(size, 16));
  EXPECT_EQ(bm::Count().heapRequests, before.heapRequests);
  EXPECT_EQ(bm::Count().freeBlocks, before.freeBlocks - 600) << "Bullet's blocks come from the pools";
  for (void* p : blocks) btAlignedFree(p);
  EXPECT_EQ(bm::Count().freeBlocks, before.freeBlocks) << "and go back to them";
}

}  // namespace
