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

// Signed distance from a world point to a collider's surface (negative inside); false for a
// collider kind this does not know.
bool SignedDistance(const engine::physics::Collider& c, const glm::vec3& p, float& distance) {
  using namespace engine::physics;
  const engine::Transform& t = c.GetTransform();
  if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
    glm::vec3 a, b;
    float radius = 0.0f;
    capsule->WorldSegment(a, b, radius);
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float s = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    distance = glm::distance(p, a + ab * s) - radius;
    return true;
  }
  if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
    distance = glm::distance(p, c.WorldCenter()) - sphere->WorldRadius();
    return true;
  }
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    const glm::vec3 half = 0.5f * box->Size() * glm::abs(t.LossyScale());
    const glm::vec3 local = glm::inverse(t.Rotation()) * (p - c.WorldCenter());
    const glm::vec3 q = glm::abs(local) - half;
    const float outside = glm::length(glm::max(q, glm::vec3(0.0f)));
    const float inside = std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
    distance = outside + inside;
    return true;
  }
  return false;
}

// The layers a rope lies on rather than passes through, and its thickness in world units.
unsigned RopeCollideMask(engine::rope::Rope& rope) { return rope.CollideLayers.value; }
float RopeRadius(engine::rope::Rope& rope) { return rope.Radius * rope.SpaceScale(); }

}  // namespace

std::string MotionFailures(const MotionFigures& f, const MotionLimits& limits) {
  std::string notes;
  if (f.maxJump > limits.jump)
    notes += f.jumpWhat + " jumped " + Fixed(f.maxJump, 2) + " in frame " + std::to_string(f.jumpFrame) + "; ";
  if (f.maxDepth > limits.depth)
    notes += "rope " + f.depthWhat + " " + Fixed(f.maxDepth, 3) + " deep in frame " + std::to_string(f.depthFrame) + "; ";
  if (f.torn && f.tearSpeed > limits.tearSpeed)
    notes += f.tearWhat + " flung at " + Fixed(f.tearSpeed, 1) + "/s by the tear; ";
  if (f.torn && std::isfinite(limits.settleSeconds) && (!f.settled || f.settleSeconds > limits.settleSeconds))
    notes += "ragdoll " + std::string(f.settled ? "settled after " : "still moving after ") +
             Fixed(f.settled ? f.settleSeconds : f.watchedAfterTear, 1) + " s; ";
  return notes;
}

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
      _bodies.push_back({engine::Ref<engine::physics::Rigidbody>(body), body->GetSceneObject().Path(), {}});
  for (auto* collider : scene.FindAll<engine::physics::Collider>(true))
    if (!collider->IsTrigger()) _obstacles.push_back({engine::Ref<engine::physics::Collider>(collider), collider->Layer()});
}

void MotionWatch::Jump(Tracked& t, const glm::vec3& now, long long frame, const std::string& what) {
  if (t.seen) {
    const float d = glm::distance(now, t.last);
    if (std::getenv("MW_JUMP") && d > 0.15f) std::fprintf(stderr, "frame %lld %s moved %.3f from (%.2f %.2f %.2f) to (%.2f %.2f %.2f)\n", frame, what.c_str(), d, t.last.x, t.last.y, t.last.z, now.x, now.y, now.z);
    if (d > _figures.maxJump) {
      _figures.maxJump = d;
      _figures.jumpWhat = what;
      _figures.jumpFrame = frame;
    }
  }
  t.last = now;
  t.seen = true;
}

void MotionWatch::Depths(RopeEnds& r, long long frame) {
  engine::rope::Rope& rope = *r.rope;
  engine::rope::RopeSolver& solver = rope.Solver();
  const std::vector<int>& chain = solver.Chain();
  for (std::size_t k = 0; k < chain.size(); ++k) {
    const int particle = chain[k];
    if (solver.IsAttached(particle)) continue;  // held by its winch or its head, not by the rope
    // The particle beside a held end is where the rope is tied on: a cuff round an ankle holds it
    // against the limb, which is not the rope passing through the body.
    if ((k > 0 && solver.IsAttached(chain[k - 1])) || (k + 1 < chain.size() && solver.IsAttached(chain[k + 1])))
      continue;
    const glm::vec3 p = rope.ToWorldPoint(solver.Position(particle));
    for (const Obstacle& o : _obstacles) {
      if (((r.mask >> o.layer) & 1u) == 0) continue;
      engine::physics::Collider* collider = o.collider.Get();
      if (!collider || !collider->IsActiveAndEnabled()) continue;
      float distance = 0.0f;
      if (!SignedDistance(*collider, p, distance)) continue;
      const float depth = r.radius - distance;
      if (depth > _figures.maxDepth) {
        _figures.maxDepth = depth;
        _figures.depthWhat = r.name + " in " + collider->GetSceneObject().Path();
        _figures.depthFrame = frame;
      }
    }
  }
}

void MotionWatch::Observe(long long frame, float dt, bool torn) {
  _dt = dt;
  _lastFrame = frame;
  for (Head& h : _heads)
    if (engine::Transform* t = h.transform.Get()) Jump(h.track, t->Position(), frame, h.name);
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

  if (torn && _tearFrame < 0) {
    _tearFrame = frame;
    _figures.torn = true;
  }
  // Body speeds as a player sees them: how far each body went this frame.
  float fastest = 0.0f;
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
    }
    b.track.last = now;
    b.track.seen = true;
  }
  if (_tearFrame < 0) return;
  const float since = static_cast<float>(frame - _tearFrame) * dt;
  if (since <= kTearWindow && fastest > _figures.tearSpeed) {
    _figures.tearSpeed = fastest;
    _figures.tearWhat = fastestWhat;
  }
  if (fastest >= kRestSpeed) _lastMovingFrame = frame;
  _figures.settleSeconds = _lastMovingFrame < 0 ? 0.0f : static_cast<float>(_lastMovingFrame - _tearFrame) * dt;
  _figures.watchedAfterTear = since;
  _figures.settled = RestProven();
}

float MotionWatch::SecondsSinceTear() const {
  return _tearFrame < 0 ? 0.0f : static_cast<float>(_lastFrame - _tearFrame) * _dt;
}

bool MotionWatch::RestProven() const {
  if (_tearFrame < 0) return true;
  const long long from = std::max(_lastMovingFrame, _tearFrame);
  return static_cast<float>(_lastFrame - from) * _dt >= kRestProof;
}

}  // namespace tools
