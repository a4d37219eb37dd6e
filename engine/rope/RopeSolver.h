#pragma once
// RopeSolver: one rope as a chain of particles, solved with extended position-based dynamics.
//
// Method. Each fixed step is cut into substeps (small steps converge far better than many
// iterations of one big step). A substep predicts every free particle under gravity and damping,
// moves pinned particles along their path toward this step's target, then sweeps the chain's
// distance constraints (XPBD, with compliance, alternating the sweep direction so neither end is
// favoured), applies long-range tethers from a pinned end, and derives velocities from the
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
// the body's inverse mass; the step hands back the impulse that brings the body to where the rope put
// it (see BodyFeedback). No memory is allocated in Step; ChangeLength allocates only when the rope
// outgrows its slots.

#include <cstdint>
#include <vector>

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

// What the rope did to a coupled body in the last step, beyond the body's free flight.
// Impulse: apply it (velocity change Impulse × inverse mass) before the body's own step; a body
// integrated with semi-implicit Euler then ends the step exactly where the rope put it.
// PositionCorrection: where the rope put the body minus where free flight would have taken it.
struct BodyFeedback {
  glm::vec3 Impulse{0.0f};
  glm::vec3 PositionCorrection{0.0f};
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
  void Release(int particle);
  bool IsAttached(int particle) const;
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
    glm::vec3 FreePosition{0.0f};
    glm::vec3 FreeVelocity{0.0f};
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
  void Predict(int substep, float h);
  void SolveDistances(float h, bool forward);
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
  } _scratch;
};

}  // namespace engine::rope
