#pragma once
// RopeWorld: the ropes of one scene, stepped in the engine's fixed step. It lives as the scene's
// extra state and goes with the scene. One engine system steps the rope worlds of every loaded
// scene, before the physics step: a rope reads each body where the last physics step put it (a
// kinematic holder where its transform is now) and hands it the correction that makes the body's
// own step end at the rope's end position with the rope's end velocity. After the frame's IK a
// second system puts every held end on its holder, so the drawn rope never trails an animated cuff.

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

 private:
  std::vector<Ref<Rope>> _ropes;
};

}  // namespace engine::rope
