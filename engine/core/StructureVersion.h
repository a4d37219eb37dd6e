#pragma once
// A counter bumped whenever scenes change shape: components added or removed, objects added,
// moved, reordered, retagged or destroyed. Caches built over the tree (the main camera, a
// canvas's elements) compare it instead of searching again each frame.

namespace engine::detail {
inline unsigned long long gStructureVersion = 0;
// Bumped whenever any transform may have moved; queries that mirror poses compare it.
inline unsigned long long gTransformEpoch = 0;
// Bumped by every change to a body or collider that a physics query could see.
inline unsigned long long gPhysicsEpoch = 0;
}  // namespace engine::detail
