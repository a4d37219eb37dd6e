#pragma once
// RopeWorld: the ropes of one scene, stepped in the engine's fixed step. It lives as the scene's
// extra state and goes with the scene. One engine system steps the rope worlds of every loaded
// scene, before the physics step: a rope reads each body where the last physics step put it (a
// kinematic holder where its transform is now) and hands it the correction that makes the body's
// own step end at the rope's end position with the rope's end velocity. After the frame's IK a
// second system puts every held end on its holder, so the drawn rope never trails an animated cuff.

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Ref.h"
#include "engine/rope/RopeSolver.h"

namespace engine {
class Engine;
class Scene;
}  // namespace engine

namespace engine::physics {
class Collider;
}

namespace engine::rope {

class Rope;

// The scene's colliders as rope obstacles in world space, shared by every rope of the scene. The
// rope world brings the table up to date once per fixed step and once after the frame's IK; a
// collider's shape is worked out again only when its transform or its shape fields changed. Ropes
// then pick from here the colliders near them, without walking the scene or asking the physics
// world (no sync, no contact test).
class RopeObstacles {
 public:
  struct Entry {
    const physics::Collider* collider = nullptr;  // compared, never followed once the scene changed
    enum class Class : std::uint8_t { Unseen, Capsule, Sphere, Box, Other } cls = Class::Unseen;
    RopeObstacle world;                           // the shape in world space
    glm::vec3 lo{0.0f}, hi{0.0f};                 // its box in world space
    unsigned layerBit = 0;                        // 1 << its layer, as of the last refresh
    // What `world` was worked out from.
    unsigned transformVersion = 0;
    glm::vec3 center{0.0f}, size{0.0f};
    float radius = 0.0f, height = 0.0f;
    int direction = -1;
    bool known = false;  // a collider kind rope particles stay out of
  };

  // Takes in the scene's colliders as they are now: every one enabled on an active object, not a
  // trigger, on a layer, of a kind rope particles stay out of.
  void Refresh(Scene& scene);
  // Appends to `out` every collider of the last refresh on `layerMask` whose surface comes within
  // `reach` of `center`, in the order the colliders were created.
  void Near(unsigned layerMask, const glm::vec3& center, float reach, std::vector<const Entry*>& out) const;

 private:
  void Refresh(Entry& e, const physics::Collider& collider);

  std::vector<Entry> _entries;     // one per collider of the scene, in the scene's order
  std::vector<const Entry*> _live;  // those a rope can meet, as of the last refresh
  unsigned long long _structure = ~0ull;
};

class RopeWorld {
 public:
  // Fixed-step order of the rope system; the physics step comes after it (a larger order).
  static constexpr int kFixedStepOrder = 100;
  static constexpr const char* kSystemName = "RopeSolver";
  // After the frame's IK (order 0 of the same phase) every held rope end is put on its holder.
  static constexpr int kPlaceEndsOrder = 100;
  static constexpr const char* kPlaceEndsName = "RopeEnds";

  static RopeWorld& Of(Scene& scene);
  // Installs the rope system in the engine once; later calls do nothing.
  static void InstallSystem(Engine& engine);

  void Add(Rope* rope);
  void Remove(Rope* rope);
  // Steps every enabled rope of `scene` (the scene this world belongs to), in the order they were
  // enabled. The physics world is brought up to date once first, so that every rope reads its
  // bodies where physics has put them, and the obstacle table is refreshed once for all ropes.
  void Step(Scene& scene, float dt);
  // Puts every held end on its holder and pushes the ropes out of colliders that moved.
  void PlaceEnds(Scene& scene);
  int RopeCount() const;
  RopeObstacles& Obstacles() { return _obstacles; }
  // Brings the physics world up to date once per pass over the ropes (a fixed step, or the ends
  // placed after the frame's IK): the first rope that looks for obstacles asks, after its ends
  // read their bodies; the coupled bodies the later ropes read, and the physics step after them,
  // find it done.
  void LookAtPhysics(Scene& scene);

 private:
  // Whether any enabled rope of the scene collides (the obstacle table is kept only then).
  bool AnyCollides() const;

  std::vector<Ref<Rope>> _ropes;
  RopeObstacles _obstacles;
  bool _physicsLooked = false;
};

}  // namespace engine::rope
