#pragma once
// Rope: a simulated rope on a scene object. Its solver lives in the local space of the rope
// object's parent (world space for a root), so a winch rig can be moved and turned as a whole.
// The scene's RopeWorld steps it in the fixed step; RopeAttachment components hold its ends and a
// RopeCursor pays rope out and takes it in. The game reads lengths and particle positions here.
//
// Lengths read and written here are in world units (solver units times the parent's scale).

#include <vector>

#include <glm/vec3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/data/FieldCodec.h"
#include "engine/rope/RopeSolver.h"
#include "engine/rope/RopeWorld.h"

namespace engine::data {
template <class T>
class Kind;
}

namespace engine::physics {
class Collider;
}

namespace engine::rope {

class RopeAttachment;

class Rope : public Component {
 public:
  // Authored.
  float InitialLength = 2.0f;            // rest length when the rope is built
  float Resolution = 0.1f;               // segment length, solver units
  float MinLength = 0.05f;               // shortest rest length, solver units
  float ParticleMass = 0.02f;
  float Compliance = 0.0f;
  int Substeps = 8;
  int Iterations = 2;
  float Damping = 1.0f;
  glm::vec3 Gravity{0.0f, -9.81f, 0.0f};  // world space
  bool Tethers = true;
  // Colliders on these layers keep the rope's particles out (the characters' capsules, the ground,
  // the winch boxes); none by default. Radius is the rope's collision thickness and Friction that of
  // its contacts, solver units.
  data::LayerMask CollideLayers{0u};
  float Radius = 0.03f;
  float Friction = 0.5f;
  // Where the ends start, in solver space, when no attachment holds them at build time.
  glm::vec3 Start{0.0f, 0.0f, 0.0f};
  glm::vec3 End{0.0f, -2.0f, 0.0f};

  static void Describe(data::Kind<Rope>& kind);
  const char* KindName() const override { return "Rope"; }

  // The simulated length along the chain.
  float CurrentLength();
  // The value of the last length change (or InitialLength), at once.
  float RestLength();
  // Sets the rest length at the rope's cursor; values below the shortest length (negative ones
  // too) become the shortest length.
  void ChangeLength(float newLength);
  float ShortestLength();
  // The rest length becomes the current length, the rope laid along its path as it is (see
  // RopeSolver::LetOutStrain); nothing moves. Whatever stretch the ends add before the next step
  // (a limb that moves on after letting go) is let out too as that step begins, so a freed end is
  // never yanked; length changes asked in between (a reel-back's first step) still count.
  void LetOutStrain();
  // Rebuilds the element list; call before reading particle positions.
  void RefreshElements();
  const std::vector<RopeElement>& Elements();
  // One entry per particle index, in solver space: x, y, z and the inverse mass.
  const std::vector<glm::vec4>& ParticlePositions();
  bool ParticleActive(int index);
  // The active particles from the first end to the last, in world space.
  void WorldPath(std::vector<glm::vec3>& out);

  RopeSolver& Solver();
  bool IsBuilt() const { return _built; }
  // The solver's space: the parent's transform, or nullptr for world space.
  Transform* Space() const;
  glm::vec3 ToSolverPoint(const glm::vec3& world) const;
  glm::vec3 ToWorldPoint(const glm::vec3& solver) const;
  glm::vec3 ToSolverVector(const glm::vec3& world) const;
  glm::vec3 ToWorldVector(const glm::vec3& solver) const;
  float SpaceScale() const;

  // Moves the point where rope is paid out (0 first end, 1 last end); RopeCursor calls it.
  void SetCursor(float cursor);

  // Lets stored strain out over `seconds` (see RopeSolver::RelaxStrain): call when a held end
  // lets go of a stretched rope, so that it does not snap.
  void RelaxStrain(float seconds);

  // Called by the scene's RopeWorld once per fixed step.
  void FixedStep(float dt);
  // Called by the scene's RopeWorld after the frame's animation and IK: every held end is put
  // where its holder is now, so that the drawn rope ends on it, and particles are pushed out of
  // colliders that moved.
  void PlaceEnds();

  // Attachments announce themselves while enabled.
  void AddAttachment(RopeAttachment* attachment);
  void RemoveAttachment(RopeAttachment* attachment);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  // The solver lets its strain out; the rest length follows.
  void LetOutNow();
  void EnsureBuilt();
  bool FindEndTarget(RopeEnd end, glm::vec3& solverPoint) const;
  void GatherObstacles();
  // World to solver space (the inverse of the parent's matrix), kept while the parent stays put.
  const glm::mat4& ToSolverMatrix(const Transform& space) const;

  // Colliders a rope is kept ready to meet at once without asking the heap (a rope across two
  // characters and a rig of winches comes near some fifty).
  static constexpr std::size_t kObstacleRoom = 128;

  RopeSolver _solver;
  bool _built = false;
  bool _letOutBeforeStep = false;  // LetOutStrain asked: let out again as the next step begins
  float _letOutRest = 0.0f;        // the rest length the let-out left, world units
  float _cursor = 0.0f;
  float _restLength = 0.0f;  // world units, as last asked (clamped)
  std::vector<Ref<RopeAttachment>> _attachments;
  std::vector<RopeObstacle> _obstacles;
  std::vector<const RopeObstacles::Entry*> _found;  // colliders near the rope, gathered each step
  mutable const Transform* _solverSpace = nullptr;
  mutable unsigned _solverSpaceVersion = 0;
  mutable unsigned long long _solverSpaceStructure = ~0ull;
  mutable glm::mat4 _toSolver{1.0f};
};

}  // namespace engine::rope
