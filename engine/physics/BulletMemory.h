#pragma once
// Bullet's memory, from pools of our own. Bullet asks the heap whenever two bodies begin to touch
// (a pair cache, its child algorithms, contact arrays) and gives it back when they part: a limb
// torn off and tumbling, or a win's closing turn, would allocate in the frames it happens. Every
// block Bullet frees goes back to a free list of its size, and a level reserves free blocks of
// every size as it loads, so its frames take Bullet's memory from the lists, not from the heap.
// Blocks larger than the largest size are taken from the heap as before.

#include <cstddef>

namespace engine::physics::bullet_memory {

// Installed at start-up, before Bullet allocates anything; later calls do nothing.
void Install();
// Keeps at least `blocks` free blocks of each pooled size (a quarter as many of the largest
// sizes), taking what is missing from the heap now.
void Reserve(int blocks);

struct Figures {
  long long heapRequests = 0;  // slabs and large blocks taken from the heap so far
  long long freeBlocks = 0;    // pooled blocks ready now
};
Figures Count();

}  // namespace engine::physics::bullet_memory
