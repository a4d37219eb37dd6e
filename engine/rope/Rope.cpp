/*
 * Wraps a RopeSolver as a scene component, converting between world units and the solver's space,
 * which is the parent's local space. The solver is built on first use from the authored fields and
 * the attachments' targets; later calls work on that same solver. In each fixed step, attachments
 * act first, a pending let-out is settled, nearby colliders are handed over as solver-space
 * shapes, the solver steps, and attachments act again. PlaceEnds later corrects the ends and
 * collisions without stepping. Lengths are multiplied by SpaceScale on the way out and divided by
 * it on the way in.
 */
#include "engine/rope/Rope.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/rope/RopeAttachment.h"
#include "engine/rope/RopeWorld.h"

namespace engine::rope {

// The lower bounds keep Resolution and ParticleMass above zero because the solver divides by both.
// RopeSolver's constructor applies its own floors again, which covers values set from code.
void Rope::Describe(data::Kind<Rope>& kind) {
  kind.Field("InitialLength", &Rope::InitialLength).Range(0.0f, 10000.0f);
  kind.Field("Resolution", &Rope::Resolution).Range(0.001f, 100.0f);
  kind.Field("MinLength", &Rope::MinLength).Range(0.0001f, 1000.0f);
  kind.Field("ParticleMass", &Rope::ParticleMass).Range(1e-6f, 1e6f);
  kind.Field("Compliance", &Rope::Compliance).Range(0.0f, 1.0f);
  // This is an upper limit: the solver also keeps substeps at 1/960 s or longer, so 64 authored at
  // a 1/60 s step runs 16.
  kind.Field("Substeps", &Rope::Substeps).Range(1, 64);
  kind.Field("Iterations", &Rope::Iterations).Range(1, 64);
  kind.Field("Damping", &Rope::Damping).Range(0.0f, 1000.0f);
  kind.Field("Gravity", &Rope::Gravity);
  kind.Field("Tethers", &Rope::Tethers);
  kind.Field("CollideLayers", &Rope::CollideLayers);
  kind.Field("Radius", &Rope::Radius).Range(0.0f, 100.0f);
  kind.Field("Friction", &Rope::Friction).Range(0.0f, 100.0f);
  kind.Field("Start", &Rope::Start);
  kind.Field("End", &Rope::End);
}

Transform* Rope::Space() const { return GetTransform().Parent(); }

// The cached inverse is reused only while the parent's address, its version and the scene's
// structure version all match. The returned reference points at the cache, so a later call may
// overwrite it.
const glm::mat4& Rope::ToSolverMatrix(const Transform& space) const {
  // The same inverse Transform::InverseTransformPoint takes, taken once per pose of the parent.
  if (_solverSpace != &space || _solverSpaceVersion != space.Version() || _solverSpaceStructure != Scene::StructureVersion()) {
    _toSolver = glm::inverse(space.LocalToWorldMatrix());
    _solverSpace = &space;
    _solverSpaceVersion = space.Version();
    _solverSpaceStructure = Scene::StructureVersion();
  }
  return _toSolver;
}

glm::vec3 Rope::ToSolverPoint(const glm::vec3& world) const {
  const Transform* space = Space();
  return space ? glm::vec3(ToSolverMatrix(*space) * glm::vec4(world, 1.0f)) : world;
}
glm::vec3 Rope::ToWorldPoint(const glm::vec3& solver) const {
  const Transform* space = Space();
  return space ? space->TransformPoint(solver) : solver;
}
// With w = 0 the parent's translation drops out but its scale stays: under a parent scaled by 2,
// gravity of -9.81 becomes -4.905 solver units, which falls at the right rate in the world.
glm::vec3 Rope::ToSolverVector(const glm::vec3& world) const {
  const Transform* space = Space();
  return space ? glm::vec3(ToSolverMatrix(*space) * glm::vec4(world, 0.0f)) : world;
}
glm::vec3 Rope::ToWorldVector(const glm::vec3& solver) const {
  const Transform* space = Space();
  return space ? space->TransformVector(solver) : solver;
}

// Averages the absolute axis scales, so a mirrored parent still gives a positive factor and (1, 2,
// 3) gives 2. A parent collapsed to almost nothing yields 1, which keeps the divisions by this
// value finite.
float Rope::SpaceScale() const {
  const Transform* space = Space();
  if (!space) return 1.0f;
  const glm::vec3 s = glm::abs(space->LossyScale());
  const float mean = (s.x + s.y + s.z) / 3.0f;
  return mean > 1e-6f ? mean : 1.0f;
}

// The first registered attachment for the end wins. When there is none, solverPoint is left
// untouched, so callers fill it with their default beforehand.
bool Rope::FindEndTarget(RopeEnd end, glm::vec3& solverPoint) const {
  for (const Ref<RopeAttachment>& a : _attachments) {
    RopeAttachment* attachment = a.Get();
    if (attachment == nullptr || attachment->End != end) continue;
    solverPoint = ToSolverPoint(attachment->TargetTransform().Position());
    return true;
  }
  return false;
}

// Copies the authored fields once. Of the values copied into the settings, only Gravity is
// refreshed later, by FixedStep.
void Rope::EnsureBuilt() {
  if (_built) return;
  RopeSettings settings;
  settings.Resolution = Resolution;
  settings.MinLength = MinLength;
  settings.ParticleMass = ParticleMass;
  settings.Compliance = Compliance;
  settings.Substeps = Substeps;
  settings.Iterations = Iterations;
  settings.Damping = Damping;
  settings.Tethers = Tethers;
  settings.Radius = Radius;
  settings.Friction = Friction;
  settings.Gravity = ToSolverVector(Gravity);
  _solver = RopeSolver(settings);
  glm::vec3 first = Start;
  glm::vec3 last = End;
  FindEndTarget(RopeEnd::First, first);
  FindEndTarget(RopeEnd::Last, last);
  const float scale = SpaceScale();
  // An InitialLength of 2 under a scale of 2 is 1 solver unit, which at a Resolution of 0.1 makes
  // 10 segments and 11 particles.
  _solver.Build(first, last, InitialLength / scale, _cursor);
  _restLength = std::max(InitialLength, _solver.ShortestLength() * scale);
  _built = true;
}

RopeSolver& Rope::Solver() {
  EnsureBuilt();
  return _solver;
}

float Rope::CurrentLength() { return Solver().CurrentLength() * SpaceScale(); }

float Rope::RestLength() {
  EnsureBuilt();
  return _restLength;
}

float Rope::ShortestLength() { return Solver().ShortestLength() * SpaceScale(); }

void Rope::ChangeLength(float newLength) {
  EnsureBuilt();
  // This test must precede the clamp, since std::max with NaN as its first argument returns NaN.
  if (!std::isfinite(newLength)) {
    Log::Warning("Rope \"" + GetSceneObject().Path() + "\": ChangeLength refused a non-finite length; the rest length stays " +
                 std::to_string(_restLength));
    return;
  }
  const float scale = SpaceScale();
  // With MinLength 0.05 and a scale of 2 the shortest world length is 0.1, so asking for -1 stores
  // 0.1 here and passes 0.05 to the solver.
  _restLength = std::max(newLength, _solver.ShortestLength() * scale);
  _solver.ChangeLength(_restLength / scale);
}

void Rope::LetOutStrain() {
  EnsureBuilt();
  LetOutNow();
  _letOutBeforeStep = true;
  // The baseline is taken after the let-out, so FixedStep can tell later length requests from
  // stretch added by the ends.
  _letOutRest = _restLength;
}

// Needs a built solver. The rest length is read back from the solver, which leaves it unchanged
// when the chain is no longer than its rest length.
void Rope::LetOutNow() {
  _solver.LetOutStrain();
  _restLength = std::max(_solver.RestLength() * SpaceScale(), _solver.ShortestLength() * SpaceScale());
}

void Rope::RefreshElements() { Solver().RefreshElements(); }
const std::vector<RopeElement>& Rope::Elements() { return Solver().Elements(); }
const std::vector<glm::vec4>& Rope::ParticlePositions() { return Solver().ParticlePositions(); }
bool Rope::ParticleActive(int index) { return Solver().ParticleActive(index); }

// Walks the chain rather than the particle slots, because unused slots lie in a gap at the cursor.
void Rope::WorldPath(std::vector<glm::vec3>& out) {
  out.clear();
  RopeSolver& solver = Solver();
  for (int i : solver.Chain()) out.push_back(ToWorldPoint(solver.Position(i)));
}

// Before the build the value is only stored, and EnsureBuilt passes it on.
void Rope::SetCursor(float cursor) {
  _cursor = cursor;
  if (_built) _solver.SetCursor(cursor);
}

void Rope::FixedStep(float dt) {
  EnsureBuilt();
  // Converted anew each step, because the parent may have turned or been rescaled.
  _solver.SetGravity(ToSolverVector(Gravity));
  std::erase_if(_attachments, [](const Ref<RopeAttachment>& a) { return !a; });
  // Attachments must not add or remove themselves during these callbacks, as that would change the
  // vector being walked.
  for (const Ref<RopeAttachment>& a : _attachments)
    if (RopeAttachment* attachment = a.Get()) attachment->BeforeStep(*this);
  if (_letOutBeforeStep) {
    _letOutBeforeStep = false;
    // Only the stretch the ends added since is let out: rope taken in or paid out since the
    // let-out (a reel-back that has begun) stays taken in or paid out.
    const float asked = _restLength - _letOutRest;
    // If the let-out left 2.0, a reel-back then asked for 1.9 and the ends stretched the rope to
    // 2.05, asked is -0.1: LetOutNow raises the rest length to 2.05 and ChangeLength settles on
    // 1.95.
    const float current = _solver.CurrentLength() * SpaceScale();
    if (current > _letOutRest) {
      if (current > _restLength) LetOutNow();
      ChangeLength(current + asked);
    }
  }
  GatherObstacles();
  _solver.Step(dt);
  for (const Ref<RopeAttachment>& a : _attachments)
    if (RopeAttachment* attachment = a.Get()) attachment->AfterStep(*this);
}

void Rope::RelaxStrain(float seconds) { Solver().RelaxStrain(seconds); }

void Rope::PlaceEnds() {
  // Placing ends never triggers the build.
  if (!_built) return;
  for (const Ref<RopeAttachment>& a : _attachments)
    if (RopeAttachment* attachment = a.Get()) attachment->PlaceEnd(*this);
  // The limbs moved too: keep the drawn rope out of them.
  if (CollideLayers.value != 0u) {
    GatherObstacles();
    _solver.PushOut();
  }
}

void Rope::GatherObstacles() {
  _obstacles.clear();
  Scene* scene = GetScene();
  if (CollideLayers.value == 0u || scene == nullptr) {
    // Handing over the empty list clears shapes left in the solver from an earlier step.
    _solver.SetObstacles(_obstacles);
    return;
  }
  // Every collider on the chosen layers near the rope, as shapes in solver space.
  const RopeSolver& solver = _solver;
  // Inverted bounds, so the first particle sets both corners.
  glm::vec3 lo(1e30f), hi(-1e30f);
  float fastest = 0.0f;
  // The parent's matrix once for the whole chain (what ToWorldPoint takes for each point).
  const Transform* space = Space();
  const glm::mat4 toWorld = space ? space->LocalToWorldMatrix() : glm::mat4(1.0f);
  for (int i : solver.Chain()) {
    const glm::vec3 p = space ? glm::vec3(toWorld * glm::vec4(solver.Position(i), 1.0f)) : solver.Position(i);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
    fastest = std::max(fastest, glm::length(solver.Velocity(i)));
  }
  const float scale = SpaceScale();
  // A sphere around the rope's bounding box, plus its thickness, one segment and a tenth of a
  // second of travel at the fastest particle's speed. A straight 2-unit rope at rest with default
  // fields and scale 1 reaches 1 + 0.13 = 1.13.
  const float reach = 0.5f * glm::length(hi - lo) + (Radius + Resolution + 0.1f * fastest) * scale;
  // Into a kept list: gathering obstacles each step asks nothing of the heap. The scene's rope
  // world keeps every collider's shape in world space, brought up to date once for all its ropes
  // before it steps them (and again after the frame's IK); only those within reach are taken over.
  std::vector<const RopeObstacles::Entry*>& found = _found;
  found.clear();
  RopeWorld& world = RopeWorld::Of(*scene);
  world.LookAtPhysics(*scene);
  world.Obstacles().Near(CollideLayers.value, 0.5f * (lo + hi), reach, found);
  for (const RopeObstacles::Entry* entry : found) {
    const RopeObstacle& world = entry->world;
    RopeObstacle o;
    o.Kind = world.Kind;
    o.A = ToSolverPoint(world.A);
    switch (world.Kind) {
      case RopeObstacle::Shape::Capsule:
        o.B = ToSolverPoint(world.B);
        o.Radius = world.Radius / scale;
        break;
      case RopeObstacle::Shape::Sphere:
        o.Radius = world.Radius / scale;
        break;
      case RopeObstacle::Shape::Box:
        for (int k = 0; k < 3; ++k) {
          glm::vec3 axis(0.0f);
          axis[k] = 1.0f;
          // The solver inverts a box's axes by transposing them, so they must be unit length. A
          // scale of 2 shrinks a unit axis to 0.5; it is normalised here and the scale goes into
          // the half extents instead.
          const glm::vec3 solverAxis = ToSolverVector(world.Axes[k]);
          const float length = glm::length(solverAxis);
          o.Axes[k] = length > 0.0f ? solverAxis / length : axis;
          o.HalfExtents[k] = world.HalfExtents[k] / scale;
        }
        break;
    }
    _obstacles.push_back(o);
  }
  _solver.SetObstacles(_obstacles);
}

void Rope::AddAttachment(RopeAttachment* attachment) {
  // A duplicate entry would have its callbacks run twice per step.
  if (std::none_of(_attachments.begin(), _attachments.end(), [&](const Ref<RopeAttachment>& a) { return a.Get() == attachment; }))
    _attachments.emplace_back(attachment);
}

void Rope::RemoveAttachment(RopeAttachment* attachment) {
  std::erase_if(_attachments, [&](const Ref<RopeAttachment>& a) { return !a || a.Get() == attachment; });
}

void Rope::OnEnable() {
  // Room for the obstacles a rope meets, gathered every step without asking the heap.
  if (_found.capacity() == 0) _found.reserve(kObstacleRoom);
  if (_obstacles.capacity() == 0) _obstacles.reserve(kObstacleRoom);
  // Registers without building, so attachments enabled before the first use can still decide where
  // the ends start.
  if (Scene* scene = GetScene()) RopeWorld::Of(*scene).Add(this);
  if (Engine* engine = Engine::Current()) RopeWorld::InstallSystem(*engine);
}

// The solver and the attachment list are kept, so enabling the rope again resumes from the same
// particles.
void Rope::OnDisable() {
  if (Scene* scene = GetScene()) RopeWorld::Of(*scene).Remove(this);
}

}  // namespace engine::rope
