/*
 * Measures, frame by frame, how far winch heads and rope ends move, how deep ropes sit in
 * colliders, and how fast ragdoll bodies go after a tear. Gather fills the lists of things to
 * watch and must run before the first Observe. Observe then runs once a frame: it refreshes the
 * collider shapes, tests the ropes against them and updates one shared set of worst figures, with
 * a version number that rises when they change. MotionFailures turns those figures into text by
 * comparing them with limits. Everything timed after the tear is counted in frames from the first
 * torn frame.
 */
#include "tools/MotionWatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/rope/Rope.h"
#include "game/character/IKHandler.h"
#include "game/gameplay/RopeHead.h"

namespace tools {
namespace {

std::string Fixed(float v, int digits) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*f", digits, v);
  return buffer;
}

// The layers a rope lies on rather than passes through, and its thickness in world units.
unsigned RopeCollideMask(engine::rope::Rope& rope) { return rope.CollideLayers.value; }
float RopeRadius(engine::rope::Rope& rope) { return rope.Radius * rope.SpaceScale(); }

}  // namespace

// Returns an empty string when every figure is within its limit. A figure equal to its limit
// passes, and each note ends in "; " so several can follow one another.
std::string MotionFailures(const MotionFigures& f, const MotionLimits& limits) {
  std::string notes;
  if (f.maxJump > limits.jump)
    notes += f.jumpWhat + " jumped " + Fixed(f.maxJump, 2) + " in frame " + std::to_string(f.jumpFrame) + "; ";
  if (f.maxDepth > limits.depth)
    notes += "rope " + f.depthWhat + " " + Fixed(f.maxDepth, 3) + " deep in frame " + std::to_string(f.depthFrame) + "; ";
  if (f.torn && f.tearSpeed > limits.tearSpeed)
    notes += f.tearWhat + " flung at " + Fixed(f.tearSpeed, 1) + "/s by the tear; ";
  // An infinite settle limit turns the rest check off. Otherwise a ragdoll not yet proven at rest
  // fails whatever its time, and the note then gives the time watched instead of the settling
  // time.
  if (f.torn && std::isfinite(limits.settleSeconds) && (!f.settled || f.settleSeconds > limits.settleSeconds))
    notes += "ragdoll " + std::string(f.settled ? "settled after " : "still moving after ") +
             Fixed(f.settled ? f.settleSeconds : f.watchedAfterTear, 1) + " s; ";
  return notes;
}

// Appends to the lists without clearing them, so a second call would watch everything twice. Rope
// masks and radii and collider layers are read here once; later changes to them are not followed.
void MotionWatch::Gather(engine::Scene& scene) {
  for (auto* head : scene.FindAll<game::gameplay::RopeHead>(true))
    _heads.push_back({engine::Ref<engine::Transform>(&head->GetTransform()), head->GetSceneObject().Path(), {}});
  for (auto* rope : scene.FindAll<engine::rope::Rope>(true)) {
    RopeEnds r;
    r.rope = engine::Ref<engine::rope::Rope>(rope);
    r.name = rope->GetSceneObject().Path();
    r.mask = RopeCollideMask(*rope);
    r.radius = RopeRadius(*rope);
    _ropes.push_back(std::move(r));
  }
  for (auto* character : scene.FindAll<game::character::IKHandler>(true))
    for (auto* body : character->GetSceneObject().GetComponentsInChildren<engine::physics::Rigidbody>(true))
    {
      Body b{engine::Ref<engine::physics::Rigidbody>(body), body->GetSceneObject().Path(), {}};
      if (auto* joint = body->GetSceneObject().GetComponent<engine::physics::CharacterJoint>()) {
        b.joint = engine::Ref<engine::physics::CharacterJoint>(joint);
        // Remembers that the body started with a joint. FindCutLoose needs this to tell a body
        // whose joint has gone from one that never had any, such as the root of a ragdoll.
        b.jointed = true;
      }
      _bodies.push_back(std::move(b));
    }
  for (auto* collider : scene.FindAll<engine::physics::Collider>(true)) {
    if (collider->IsTrigger()) continue;
    Obstacle o;
    o.collider = engine::Ref<engine::physics::Collider>(collider);
    o.layer = collider->Layer();
    if (dynamic_cast<engine::physics::CapsuleCollider*>(collider)) o.shape = Shape::Capsule;
    else if (dynamic_cast<engine::physics::SphereCollider*>(collider)) o.shape = Shape::Sphere;
    else if (dynamic_cast<engine::physics::BoxCollider*>(collider)) o.shape = Shape::Box;
    _obstacles.push_back(std::move(o));
  }
  // The union of all rope masks: 0101 and 0010 give 0111. Colliders on layers outside it are never
  // placed, and when it is zero Observe skips placing altogether.
  _ropeMasks = 0;
  for (const RopeEnds& r : _ropes) _ropeMasks |= r.mask;
  _printJumps = std::getenv("MW_JUMP") != nullptr;
}

void MotionWatch::PlaceObstacles() {
  // Each collider's shape in world space, worked out again only when it moved or changed.
  using namespace engine::physics;
  for (Obstacle& o : _obstacles) {
    o.present = false;
    // The layer range is tested before the shift, because shifting a 32-bit value by a negative
    // count or by 32 or more is undefined. Depths shifts by the layer without a test of its own,
    // relying on present being set only past this point.
    if (o.shape == Shape::Unknown || o.layer < 0 || o.layer >= 32 || ((_ropeMasks >> o.layer) & 1u) == 0) continue;
    Collider* c = o.collider.Get();
    if (!c || !c->IsActiveAndEnabled()) continue;
    o.present = true;
    const engine::Transform& t = c->GetTransform();
    glm::vec4 fields(0.0f);
    if (o.shape == Shape::Capsule) {
      auto* capsule = static_cast<CapsuleCollider*>(c);
      fields = {capsule->Radius(), capsule->Height(), static_cast<float>(capsule->Direction()), 0.0f};
    } else if (o.shape == Shape::Sphere) {
      fields = {static_cast<SphereCollider*>(c)->Radius(), 0.0f, 0.0f, 0.0f};
    } else {
      fields = glm::vec4(static_cast<BoxCollider*>(c)->Size(), 0.0f);
    }
    // The obstacle is already marked present here, so an unmoved collider keeps the world shape
    // worked out earlier and still takes part in the depth test.
    if (o.known && o.transformVersion == t.Version() && o.center == c->Center() && o.fields == fields) continue;
    o.known = true;
    o.transformVersion = t.Version();
    o.center = c->Center();
    o.fields = fields;
    switch (o.shape) {
      case Shape::Capsule:
        static_cast<CapsuleCollider*>(c)->WorldSegment(o.a, o.b, o.radius);
        o.lo = glm::min(o.a, o.b) - glm::vec3(o.radius);
        o.hi = glm::max(o.a, o.b) + glm::vec3(o.radius);
        break;
      case Shape::Sphere:
        o.a = c->WorldCenter();
        o.radius = static_cast<SphereCollider*>(c)->WorldRadius();
        o.lo = o.a - glm::vec3(o.radius);
        o.hi = o.a + glm::vec3(o.radius);
        break;
      case Shape::Box: {
        const glm::quat rotation = t.Rotation();
        // Half the scaled size along each of the box's own axes. The absolute value keeps a
        // mirrored scale from giving negative extents: size (2, 1, 1) with scale (1, -3, 1) gives
        // (1, 1.5, 1).
        o.half = 0.5f * static_cast<BoxCollider*>(c)->Size() * glm::abs(t.LossyScale());
        o.toLocal = glm::inverse(rotation);
        o.a = c->WorldCenter();
        const glm::mat3 axes = glm::mat3_cast(rotation);
        glm::vec3 extent(0.0f);
        // Reach of the turned box along each world axis. Half sizes (1, 0.5, 0.5) turned 45
        // degrees about z reach 0.707 + 0.354 = 1.06 in x and in y.
        for (int k = 0; k < 3; ++k) extent += glm::abs(axes[k]) * std::abs(o.half[k]);
        o.lo = o.a - extent;
        o.hi = o.a + extent;
        break;
      }
      case Shape::Unknown:
        break;
    }
  }
}

// Records the distance moved between two sightings, not a speed. The first sighting only stores
// the position, so an object's starting place never counts as a jump. On a tie the earlier frame
// is kept.
void MotionWatch::Jump(Tracked& t, const glm::vec3& now, long long frame, const std::string& what) {
  if (t.seen) {
    const float d = glm::distance(now, t.last);
    if (_printJumps && d > 0.15f) std::fprintf(stderr, "frame %lld %s moved %.3f from (%.2f %.2f %.2f) to (%.2f %.2f %.2f)\n", frame, what.c_str(), d, t.last.x, t.last.y, t.last.z, now.x, now.y, now.z);
    if (d > _figures.maxJump) {
      ++_figuresVersion;
      _figures.maxJump = d;
      _figures.jumpWhat = what;
      _figures.jumpFrame = frame;
    }
  }
  t.last = now;
  t.seen = true;
}

// The caller must have checked that the rope is alive and built, since the reference is used here
// untested.
void MotionWatch::Depths(RopeEnds& r, long long frame) {
  engine::rope::Rope& rope = *r.rope;
  engine::rope::RopeSolver& solver = rope.Solver();
  // The free particles (an end held by its winch or its head is held, not lain), and their box.
  std::vector<glm::vec3>& points = _points;
  points.clear();
  // The box starts inside out, so the first point sets both corners.
  glm::vec3 lo(1e30f), hi(-1e30f);
  const std::vector<int>& chain = solver.Chain();
  // In a chain of ten with only both ends attached, places 0 and 9 are held and 1 and 8 lie beside
  // them, so 2 to 7 are tested.
  for (std::size_t k = 0; k < chain.size(); ++k) {
    const int particle = chain[k];
    if (solver.IsAttached(particle)) continue;
    // The particle beside a held end is where the rope is tied on: a cuff round an ankle holds it
    // against the limb, which is not the rope passing through the body.
    if ((k > 0 && solver.IsAttached(chain[k - 1])) || (k + 1 < chain.size() && solver.IsAttached(chain[k + 1])))
      continue;
    const glm::vec3 p = rope.ToWorldPoint(solver.Position(particle));
    points.push_back(p);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  if (points.empty()) return;
  // Only a particle less than the rope's radius from a collider can sit in it: colliders and
  // particles further apart than that by their boxes are skipped.
  const glm::vec3 margin(r.radius);
  std::vector<const Obstacle*>& near = _near;
  near.clear();
  for (const Obstacle& o : _obstacles) {
    if (!o.present || ((r.mask >> o.layer) & 1u) == 0) continue;
    if (glm::any(glm::greaterThan(o.lo - margin, hi)) || glm::any(glm::lessThan(o.hi + margin, lo))) continue;
    near.push_back(&o);
  }
  if (near.empty()) return;
  for (const glm::vec3& p : points) {
    for (const Obstacle* o : near) {
      if (glm::any(glm::greaterThan(o->lo - margin, p)) || glm::any(glm::lessThan(o->hi + margin, p))) continue;
      float distance = 0.0f;
      switch (o->shape) {
        case Shape::Capsule: {
          const glm::vec3 ab = o->b - o->a;
          const float len2 = glm::dot(ab, ab);
          // Place of the nearest point along the segment, held between its ends. With a at the
          // origin, b at (0, 2, 0) and p at (1, 3, 0), 6 / 4 = 1.5 becomes 1, so the distance is
          // taken from b. A segment of no length acts as a sphere.
          const float s = len2 > 0.0f ? std::clamp(glm::dot(p - o->a, ab) / len2, 0.0f, 1.0f) : 0.0f;
          distance = glm::distance(p, o->a + ab * s) - o->radius;
          break;
        }
        case Shape::Sphere:
          distance = glm::distance(p, o->a) - o->radius;
          break;
        case Shape::Box: {
          // Only the rotation is undone, because the half sizes already include the scale.
          const glm::vec3 local = o->toLocal * (p - o->a);
          const glm::vec3 q = glm::abs(local) - o->half;
          const float outside = glm::length(glm::max(q, glm::vec3(0.0f)));
          // Negative only when the point is inside, where it is the distance to the nearest face.
          // For half sizes of 1 and a local point (0.9, 0, 0), outside is 0 and inside is -0.1.
          const float inside = std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
          distance = outside + inside;
          break;
        }
        case Shape::Unknown:
          continue;
      }
      // A rope just resting on a surface has its centre one radius away, which gives depth 0. A
      // centre 0.1 inside with a radius of 0.05 gives 0.15.
      const float depth = r.radius - distance;
      if (depth > _figures.maxDepth) {
        _figures.maxDepth = depth;
        _figures.depthWhat = r.name + " in " + o->collider->GetSceneObject().Path();
        _figures.depthFrame = frame;
        ++_figuresVersion;
      }
    }
  }
}

void MotionWatch::Observe(long long frame, float dt, bool torn, bool covered) {
  _dt = dt;
  _lastFrame = frame;
  for (Head& h : _heads)
    if (engine::Transform* t = h.transform.Get()) Jump(h.track, t->Position(), frame, h.name);
  if (_ropeMasks != 0) PlaceObstacles();
  for (RopeEnds& r : _ropes) {
    engine::rope::Rope* rope = r.rope.Get();
    if (!rope || !rope->IsBuilt() || !rope->IsActiveAndEnabled()) continue;
    engine::rope::RopeSolver& solver = rope->Solver();
    Jump(r.first, rope->ToWorldPoint(solver.Position(solver.EndParticle(engine::rope::RopeEnd::First))), frame,
         r.name + " (first end)");
    Jump(r.last, rope->ToWorldPoint(solver.Position(solver.EndParticle(engine::rope::RopeEnd::Last))), frame,
         r.name + " (last end)");
    if (r.mask != 0) Depths(r, frame);
  }

  // Only the first torn frame is kept; later values of the flag change nothing.
  if (torn && _tearFrame < 0) {
    _tearFrame = frame;
    _figures.torn = true;
    ++_figuresVersion;
  }
  // Runs before the speeds are taken, so a limb torn off this frame already no longer counts as
  // part of the whole body.
  if (_tearFrame >= 0) FindCutLoose();
  // Body speeds as a player sees them: how far each body went this frame; the fastest of all
  // (for the fling) and of the body still whole (for the rest).
  float fastest = 0.0f, fastestWhole = 0.0f;
  std::string fastestWhat;
  for (Body& b : _bodies) {
    engine::physics::Rigidbody* body = b.body.Get();
    if (!body) continue;
    const glm::vec3 now = body->WorldCenterOfMass();
    if (b.track.seen && dt > 0.0f) {
      const float speed = glm::distance(now, b.track.last) / dt;
      if (speed > fastest) {
        fastest = speed;
        fastestWhat = b.name;
      }
      if (!b.cutLoose) fastestWhole = std::max(fastestWhole, speed);
    }
    // Stored before the tear as well, so the tear frame itself has an earlier position to measure
    // its speed from.
    b.track.last = now;
    b.track.seen = true;
  }
  if (_tearFrame < 0) return;
  ++_figuresVersion;
  const float since = static_cast<float>(frame - _tearFrame) * dt;
  if (since <= kTearWindow && fastest > _figures.tearSpeed) {
    _figures.tearSpeed = fastest;
    _figures.tearWhat = fastestWhat;
  }
  // Movement in a covered frame does not restart the wait for rest. With a tear at frame 100, last
  // movement at 160 and dt of 1/60, the settling time is 1 second.
  if (fastestWhole >= kRestSpeed && !covered) _lastMovingFrame = frame;
  _figures.settleSeconds = _lastMovingFrame < 0 ? 0.0f : static_cast<float>(_lastMovingFrame - _tearFrame) * dt;
  _figures.watchedAfterTear = since;
  // Must come after the last moving frame is updated, since RestProven counts from it.
  _figures.settled = RestProven();
}

// A body that had a joint and has lost it is the top of a torn limb. It is marked together with
// the bodies below it in the transform tree, even if their own joints still hold. The mark is
// never taken back here.
void MotionWatch::FindCutLoose() {
  for (const Body& root : _bodies) {
    if (!root.jointed || root.joint || !root.body) continue;
    const engine::Transform& limb = root.body->GetTransform();
    for (Body& b : _bodies)
      if (!b.cutLoose && b.body && (&b.body->GetTransform() == &limb || b.body->GetTransform().IsChildOf(&limb)))
        b.cutLoose = true;
  }
}

float MotionWatch::SecondsSinceTear() const {
  return _tearFrame < 0 ? 0.0f : static_cast<float>(_lastFrame - _tearFrame) * _dt;
}

bool MotionWatch::RestProven() const {
  if (_tearFrame < 0) return true;
  // If nothing has moved since the tear, the quiet time is counted from the tear itself.
  const long long from = std::max(_lastMovingFrame, _tearFrame);
  return static_cast<float>(_lastFrame - from) * _dt >= kRestProof;
}

}  // namespace tools
