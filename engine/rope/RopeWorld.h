#pragma once
// RopeWorld: the ropes of one scene, stepped in the engine's fixed step. It lives as the scene's
// extra state and goes with the scene. One engine system steps the rope worlds of every loaded
// scene, before the physics step (ropes read the bodies' states and hand their impulses to them).

#include <vector>

#include "engine/core/Ref.h"

namespace engine {
class Engine;
class Scene;
}  // namespace engine

namespace engine::rope {

class Rope;

class RopeWorld {
 public:
  // Fixed-step order of the rope system; the physics step comes after it (a larger order).
  static constexpr int kFixedStepOrder = 100;
  static constexpr const char* kSystemName = "RopeSolver";

  static RopeWorld& Of(Scene& scene);
  // Installs the rope system in the engine once; later calls do nothing.
  static void InstallSystem(Engine& engine);

  void Add(Rope* rope);
  void Remove(Rope* rope);
  // Steps every enabled rope of the scene, in the order they were enabled.
  void Step(float dt);
  int RopeCount() const;

 private:
  std::vector<Ref<Rope>> _ropes;
};

}  // namespace engine::rope
