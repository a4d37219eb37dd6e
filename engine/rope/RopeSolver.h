#pragma once
// RopeSolver: one rope as a chain of particles, solved with extended position-based dynamics.
//
// Method. Each fixed step is cut into substeps (small steps converge far better than many
// iterations of one big step). A substep predicts every free particle under gravity and damping,
// moves pinned particles along their path toward this step's target, then solves the chain's
// distance constraints (XPBD, with compliance): by default all segments at once with one linear
// solve along the chain per pass (the system is tridiagonal, so this costs a few sweeps), else by
// Gauss-Seidel sweeps that alternate direction. It then applies long-range tethers from a pinned
// end, pushes particles out of the obstacles (with friction), and derives velocities from the
// positions. Everything lives in solver space: the local space of the rope's parent object.
//
// Why tethers. A light chain holding a heavy body (a rope head, a torn-off limb) stretches badly
// under plain Gauss-Seidel sweeps, because each constraint moves the light particle and barely the
// body. When exactly one end of the rope is pinned, every other particle is kept within its rest
// distance along the rope from that end; the body is then held in one projection, whatever its mass.
// With both ends pinned (a rope stretched between a winch and a cuffed limb) tethers are off, so the
// rope stretches evenly and its strain (current / rest length) reads the distance between the ends.
//
// Layout. Particle slots form a gap buffer: the chain runs from slot 0 (the first end) up to the
// cursor, skips the pool of inactive slots, and continues to the last slot (the last end). Rope is
// paid out and taken in at the cursor, so particles appear and disappear next to the gap and every
// other particle keeps its index; walking the active slots in index order walks the rope from its
// first end to its last. Only growing past the capacity or moving the cursor re-lays the slots
// (the last end's index then changes: ask EndParticle again).
//
// Bodies. A dynamic body coupled to a particle is simulated inside the step as that particle, with
// the body's inverse mass, from the state it reports at the start of the step. The rope hands back
// one correction (see BodyFeedback) that makes the body's own step end exactly at the rope's end
// position with the rope's end velocity, at any number of substeps. No memory is allocated in
// Step; ChangeLength allocates only when the rope outgrows its slots, SetObstacles only when there
// are more obstacles than ever before.

#include <cstdint>
#include <utility>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/rope/RopeSettings.h"

namespace engine::rope {

enum class RopeEnd { First, Last };

// A segment of the rope: two consecutive particles along the chain.
struct RopeElement {
  int First = -1;
  int Second = -1;
  float RestLength = 0.0f;
};

// What a dynamic body tells the rope at the start of a step, in solver space, at its attach point.
struct BodyState {
  glm::vec3 Position{0.0f};
  glm::vec3 Velocity{0.0f};
  float InverseMass = 0.0f;  // 0: kinematic, the body drags the rope and the rope never moves it
  bool UseGravity = true;    // whether the body's own step adds gravity to it
};

// What a coupled body takes back from the rope after a step, to apply before its own step of the
// same dt. The protocol, the one every body coupled with a rope follows:
//   1. before the rope step, report the body's state (BodyState) at its attach point;
//   2. step the rope;
//   3. move the body by PositionCorrection (without changing its velocity) and change its
//      momentum by Impulse (velocity change Impulse × inverse mass);
//   4. step the body with semi-implicit Euler (v += g·dt; x += v·dt, gravity as it reported).
// Without other forces the body then ends its step exactly at the rope's end position with the
// rope's end velocity (not its mean velocity over the step); contacts and joints act on top.
// In numbers, with x, v the reported state and x1, v1 where the rope put the body:
//   PositionCorrection = x1 − v1·dt − x        Impulse = (v1 − g·dt − v) / inverse mass
struct BodyFeedback {
  glm::vec3 Impulse{0.0f};
  glm::vec3 PositionCorrection{0.0f};
};

// Something rope particles stay out of, in solver space: a sphere (A, Radius), a capsule (the
// segment A–B swept by Radius) or a box (centre A, Axes columns the box's unit axes, HalfExtents).
struct RopeObstacle {
  enum class Shape : std::uint8_t { Sphere, Capsule, Box };
  Shape Kind = Shape::Sphere;
  glm::vec3 A{0.0f};
  glm::vec3 B{0.0f};
  float Radius = 0.0f;
  glm::mat3 Axes{1.0f};
  glm::vec3 HalfExtents{0.0f};
};

class RopeSolver {
 public:
  explicit RopeSolver(const RopeSettings& settings = {});

  // Lays the rope out straight from `first` to `last` with the given rest length and the cursor at
  // `cursor` (0 at the first end, 1 at the last). Rope at the cursor is paid out toward the far end:
  // a cursor at or before the middle grows toward the last end, one past it toward the first.
  void Build(const glm::vec3& first, const glm::vec3& last, float restLength, float cursor = 0.0f);
  bool Built() const { return !_chain.empty(); }

  // Advances the rope by one fixed step of dt seconds.
  void Step(float dt);

  // The simulated length along the active chain, in solver units.
  float CurrentLength() const;
  // The rest length set by the last ChangeLength (or Build), returned at once.
  float RestLength() const { return _restLength; }
  // Sets the rest length, adding or removing particles at the cursor. Values below the shortest
  // length, negative ones included, are clamped to it; a non-finite value is refused with a warning.
  void ChangeLength(float newLength);
  // Rebuilds the ordered element list from the current constraints.
  void RefreshElements();
  const std::vector<RopeElement>& Elements() const { return _elements; }
  // One entry per particle slot: x, y, z in solver space and the inverse mass (0 when pinned or
  // inactive). The reference stays valid until the next call.
  const std::vector<glm::vec4>& ParticlePositions() const;
  // Whether the slot holds a particle of the rope now; false for any index outside the slots.
  bool ParticleActive(int index) const;

  int ParticleSlots() const { return static_cast<int>(_x.size()); }
  int ActiveParticleCount() const { return static_cast<int>(_chain.size()); }
  int EndParticle(RopeEnd end) const;
  // The particle slots of the rope in order from its first end to its last.
  const std::vector<int>& Chain() const { return _chain; }
  float ShortestLength() const;

  // Moves the cursor (0 first end … 1 last end); re-lays the slots when it lands on another segment.
  void SetCursor(float cursor);
  float Cursor() const { return _cursor; }

  glm::vec3 Position(int particle) const;
  glm::vec3 Velocity(int particle) const;
  float InverseMass(int particle) const;
  // Moves a particle at once (a teleport): its velocity is kept.
  void SetPosition(int particle, const glm::vec3& position);

  void SetGravity(const glm::vec3& gravity) { _settings.Gravity = gravity; }
  const RopeSettings& Settings() const { return _settings; }

  // Attachments. Pin: the particle becomes kinematic and moves to `target` over the next step
  // (call every step with the new target). CoupleBody: the particle stands for a body during the
  // next step (call every step with the body's fresh state). Release undoes either.
  void Pin(int particle, const glm::vec3& target);
  void CoupleBody(int particle, const BodyState& state);
  // Release: the particle is an ordinary rope particle again and keeps its velocity, so a freed end
  // falls and swings on from where it was.
  void Release(int particle);
  bool IsAttached(int particle) const;

  // Puts the attached particle at `end` at `position` at once, carrying the rope along (velocities
  // kept): the whole rope when its other end is free, fading to nothing at the other end when that is
  // held too. For a held end whose holder moved after the step (an animated cuff), so that the rope
  // is drawn on it.
  void PlaceEnd(RopeEnd end, const glm::vec3& position);

  // Moves every free particle that sits in an obstacle out of it at once (velocities kept): for
  // obstacles that moved after the step (animated limbs), so that the drawn rope stays outside.
  void PushOut();

  // Obstacles for the next steps (copied). Free particles stay Settings().Radius outside them, with
  // Coulomb friction; attached particles are left to what holds them, and the few particles it takes
  // to leave an obstacle that an attached end sits inside (a cuff on a wrist) pass through that one.
  void SetObstacles(const std::vector<RopeObstacle>& obstacles);
  const std::vector<RopeObstacle>& Obstacles() const { return _obstacles; }

  // Lets stored strain out gently: every segment stretched past its rest length now keeps that extra
  // length and gives it up evenly over the next `seconds` of steps (at least one substep). For a rope
  // whose held end lets go, so that it does not snap back in one substep.
  void RelaxStrain(float seconds);
  // Lets all stored strain out at once without moving anything: the rest length becomes the
  // current length and the particles are laid evenly along the path the rope has now (positions
  // and velocities), so the added rope is spread along it instead of bunching at the cursor. For a
  // stretched rope whose held end lets go: the end then falls and swings from where it was.
  void LetOutStrain();
  bool Relaxing() const { return _relaxLeft > 0.0f; }
  // The coupled body's feedback from the last step; zero for a particle that has none.
  BodyFeedback Feedback(int particle) const;

 private:
  enum class AttachKind : std::uint8_t { Pin, Body };
  struct Attachment {
    int Particle = -1;
    AttachKind Kind = AttachKind::Pin;
    glm::vec3 Target{0.0f};
    glm::vec3 Start{0.0f};
    BodyState Body;
    BodyFeedback Result;
  };

  Attachment* FindAttachment(int particle);
  const Attachment* FindAttachment(int particle) const;
  bool ValidParticle(int particle) const;
  void Relayout(int capacity, int cursorElement);
  void RebuildChain();
  void ApplyLength();
  bool InsertAtCursor();
  bool RemoveAtCursor();
  int CursorSlot() const { return _gapBegin - 1; }
  float VariableRest() const;
  void PrepareAttachments(float dt);
  void Predict(int substep, int substeps, float h);
  void SolveDistances(float h, bool forward);
  void SolveChain(float h);
  void ReserveScratch(int capacity);
  bool HeldTaut() const;
  float SegmentRest(int slot) const { return _restToNext[slot] + _relaxExtra[slot] * _relaxFactor; }
  void GatherContacts(float dt);
  void SolveContacts();
  void ComputeTethers();
  void SolveTethers();
  void UpdateVelocities(float h);
  void FinishAttachments(float dt);
  void GuardFinite();

  RopeSettings _settings;
  float _inverseParticleMass = 0.0f;
  float _restLength = 0.0f;
  float _steppedRestLength = 0.0f;  // the rest length the last step ended with
  float _cursor = 0.0f;
  bool _growTowardLast = true;
  // Gap of inactive slots: [_gapBegin, _gapEnd). The chain is [0, _gapBegin) then [_gapEnd, slots).
  int _gapBegin = 0;
  int _gapEnd = 0;
  int _segments = 0;

  // Per slot.
  std::vector<glm::vec3> _x;
  std::vector<glm::vec3> _prev;
  std::vector<glm::vec3> _v;
  std::vector<float> _invMass;
  std::vector<std::uint8_t> _active;
  std::vector<float> _restToNext;  // rest length from this particle to the next along the chain
  std::vector<float> _tether;      // rest distance along the chain from the pinned end, this step
  std::vector<float> _lambda;      // constraint multiplier of the segment to the next particle
  std::vector<std::uint8_t> _attached;
  std::vector<float> _relaxExtra;  // extra rest length given up while relaxing
  // Per chain position (scratch of the chain solve).
  std::vector<float> _diag, _upper, _rhs, _dLambda, _weight;
  std::vector<glm::vec3> _normal, _move;
  // Obstacles and the (particle, obstacle) pairs that may touch during this step.
  std::vector<RopeObstacle> _obstacles;
  std::vector<std::pair<int, int>> _contacts;
  float _relaxTotal = 0.0f;
  float _relaxLeft = 0.0f;
  float _relaxFactor = 0.0f;
  // Per chain position.
  std::vector<int> _chain;
  std::vector<RopeElement> _elements;
  std::vector<Attachment> _attachments;
  int _tetherAnchor = -1;
  bool _warnedNonFinite = false;
  bool _warnedMaxParticles = false;
  mutable std::vector<glm::vec4> _output;
  // Kept between relayouts so a growing rope moves its particles without asking the heap.
  struct Scratch {
    std::vector<glm::vec3> x, prev, v;
    std::vector<float> invMass;
    std::vector<std::uint8_t> active, attached;
    std::vector<int> oldChain, remap;
    // LetOutStrain's copy of the chain it lays the new one along.
    std::vector<glm::vec3> path, pathVelocity;
    std::vector<float> along, rest;
  } _scratch;
};

}  // namespace engine::rope
