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

// The scene's colliders as rope obstacles in world space, shared by every rope of the scene. A
// collider's shape is worked out again only when its transform or its shape fields changed, so
// ropes that look for obstacles several times a frame read most of them as they are. Ropes pick
// from here the colliders near them without asking the physics world (no sync, no contact test).
class RopeObstacles {
 public:
  struct Entry {
    const physics::Collider* collider = nullptr;  // compared, never followed once the scene changed
    enum class Class : std::uint8_t { Unseen, Capsule, Sphere, Box, Other } cls = Class::Unseen;
    RopeObstacle world;                           // the shape in world space
    glm::vec3 lo{0.0f}, hi{0.0f};                 // its box in world space
    // What `world` was worked out from.
    unsigned transformVersion = 0;
    glm::vec3 center{0.0f}, size{0.0f};
    float radius = 0.0f, height = 0.0f;
    int direction = -1;
    bool known = false;  // a collider kind rope particles stay out of
  };

  // Appends to `out` every collider on `layerMask` (enabled on an active object, not a trigger)
  // whose surface comes within `reach` of `center`, in the order the colliders were created.
  void Near(Scene& scene, unsigned layerMask, const glm::vec3& center, float reach, std::vector<const Entry*>& out);

 private:
  void Refresh(Entry& e, const physics::Collider& collider);

  std::vector<Entry> _entries;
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
  // Steps every enabled rope of the scene, in the order they were enabled.
  void Step(float dt);
  void PlaceEnds();
  int RopeCount() const;
  RopeObstacles& Obstacles() { return _obstacles; }

 private:
  std::vector<Ref<Rope>> _ropes;
  RopeObstacles _obstacles;
};

}  // namespace engine::rope
