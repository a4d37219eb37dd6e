/*
 * Answers ray, sphere sweep and overlap queries against a scene's Bullet world, and holds the
 * process-wide layer table and gravity. A query first goes through QueryWorld, which syncs the
 * world unless nothing has changed since this thread's last query. Casts then list the colliders
 * they start inside, run Bullet's test with a callback that skips those, and turn the closest hit
 * into a RaycastHit. Layers and triggers are filtered in the callbacks, apart from the table that
 * decides which bodies push each other. Overloads without a scene use the active one and report a
 * miss when there is none.
 */
#include "engine/physics/Physics.h"

#include "engine/core/StructureVersion.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics {

namespace {

// Project-wide physics settings, like the layer names.
struct Settings {
  // One row per layer, with bit n set when that layer collides with layer n. Rows stay symmetric
  // because IgnoreLayerCollision writes both sides.
  std::array<unsigned, 32> collisionMask;
  // Worlds compare this with the version they last applied, and refresh the masks of their objects
  // when it differs.
  unsigned version = 0;
  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
  Settings() { collisionMask.fill(0xFFFFFFFFu); }
};
Settings& Global() {
  static Settings settings;
  return settings;
}

// Casts never reach farther than this, so that Bullet's hit fractions keep their precision.
constexpr float kFarthest = 1e4f;
// The radius of the point a ray starts from, for finding the colliders it starts inside.
constexpr float kRayStartRadius = 1e-4f;

// Finds the collider through the user pointer that Collider::UpdateShape puts on its shape. For a
// compound the child index picks the shape, and an index outside the compound, such as -1, gives
// null. For a plain shape the index is not used.
Collider* ColliderOf(const btCollisionObject* object, int childIndex) {
  const btCollisionShape* shape = object->getCollisionShape();
  if (shape->isCompound()) {
    auto* compound = static_cast<const btCompoundShape*>(shape);
    if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return nullptr;
    shape = compound->getChildShape(childIndex);
  }
  return static_cast<Collider*>(shape->getUserPointer());
}

// The range check comes first because shifting a 32-bit mask by a negative amount or by 32 and
// more is undefined. With kDefaultRaycastLayers, a collider on layer 2 fails: bit 2 of the mask is
// 0.
bool Accepts(const Collider* c, unsigned layerMask, QueryTriggerInteraction triggers) {
  if (!c || c->IsDestroyed()) return false;
  const int layer = c->Layer();
  if (layer < 0 || layer >= 32 || ((layerMask >> layer) & 1u) == 0) return false;
  return triggers == QueryTriggerInteraction::Collide || !c->IsTrigger();
}

// Objects a query may look at: every collider's object (bodies without colliders have group 0).
bool Queryable(const btBroadphaseProxy* proxy) { return proxy->m_collisionFilterGroup != 0; }

// Colliders touching a sphere: contact points at or below zero distance.
class OverlapCollector : public btCollisionWorld::ContactResultCallback {
 public:
  OverlapCollector(const btCollisionObject& probe, unsigned layerMask, QueryTriggerInteraction triggers,
                   std::vector<Collider*>& out)
      : found(out), _probe(probe), _layerMask(layerMask), _triggers(triggers) {}

  // Replaces Bullet's own group and mask test, so the layer collision table has no say in queries.
  // The query's layer mask is applied later, in Accepts.
  bool needsCollision(btBroadphaseProxy* proxy) const override { return Queryable(proxy); }

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    // Bullet also reports points of shapes that are close but still apart; their distance is
    // positive.
    if (cp.getDistance() > 0.0f) return 0;
    // Bullet may pass the probe on either side. The child index has to come from the same side as
    // the other object, or a compound would yield the wrong collider.
    const bool firstIsProbe = w0->getCollisionObject() == &_probe;
    const btCollisionObjectWrapper* other = firstIsProbe ? w1 : w0;
    // Inside a compound the wrapper carries the child's shape.
    auto* c = static_cast<Collider*>(other->getCollisionShape()->getUserPointer());
    if (!c) c = ColliderOf(other->getCollisionObject(), firstIsProbe ? index1 : index0);
    // One collider can give several contact points, so it is added only if not yet in the list.
    if (Accepts(c, _layerMask, _triggers) && std::find(found.begin(), found.end(), c) == found.end())
      found.push_back(c);
    return 0;
  }

  std::vector<Collider*>& found;

 private:
  const btCollisionObject& _probe;
  unsigned _layerMask;
  QueryTriggerInteraction _triggers;
};

// Reads the world as it stands, so callers run QueryWorld first. A radius below kRayStartRadius is
// raised to it, which lets a radius of 0 work as a point test.
void Overlapping(PhysicsWorld& world, const glm::vec3& center, float radius, unsigned layerMask,
                 QueryTriggerInteraction triggers, std::vector<Collider*>& out) {
  out.clear();
  btSphereShape sphere(std::max(radius, kRayStartRadius));
  // The probe lives on the stack and is never added to the world; contactTest needs it only during
  // the call.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  OverlapCollector collector(probe, layerMask, triggers, out);
  world.Dynamics().contactTest(&probe, collector);
}

std::vector<Collider*> Overlapping(PhysicsWorld& world, const glm::vec3& center, float radius, unsigned layerMask,
                                   QueryTriggerInteraction triggers) {
  std::vector<Collider*> found;
  Overlapping(world, center, radius, layerMask, triggers, found);
  return found;
}

// The colliders a cast starts inside, kept between casts so a cast asks nothing of the heap.
thread_local std::vector<Collider*> tStartInside;

// Whether a hit on `c` at `fraction` becomes the query's closest one: on the masked layers, not a
// trigger unless asked, not one of the colliders the query started inside, nearer than the best.
bool TakesHit(Collider* c, unsigned layerMask, QueryTriggerInteraction triggers, const std::vector<Collider*>& ignored,
              btScalar fraction, btScalar closest) {
  // The comparison is strict, so of two hits at the same fraction the one reported first stays.
  return Accepts(c, layerMask, triggers) && std::find(ignored.begin(), ignored.end(), c) == ignored.end() &&
         fraction < closest;
}

class RayCallback : public btCollisionWorld::RayResultCallback {
 public:
  // The list is held by reference: it must outlive the callback and stay unchanged while the test
  // runs.
  RayCallback(unsigned layerMask, QueryTriggerInteraction triggers, const std::vector<Collider*>& ignored)
      : _layerMask(layerMask), _triggers(triggers), _ignored(ignored) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override { return Queryable(proxy); }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // For a compound, Bullet passes the child's index in m_triangleIndex. Without shape info, -1
    // is right for a plain shape, where ColliderOf ignores it.
    const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = ColliderOf(r.m_collisionObject, child);
    // Returning the old best keeps a rejected hit from shortening the ray. With a best of 0.5, a
    // trigger refused at 0.2 returns 0.5, and a wall at 0.3 can still win.
    if (!TakesHit(c, _layerMask, _triggers, _ignored, r.m_hitFraction, m_closestHitFraction)) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    best = c;
    // A local normal is turned by the object's rotation alone, as a direction has no position.
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }

  Collider* best = nullptr;
  btVector3 normal{0, 0, 0};

 private:
  unsigned _layerMask;
  QueryTriggerInteraction _triggers;
  const std::vector<Collider*>& _ignored;
};

class SweepCallback : public btCollisionWorld::ConvexResultCallback {
 public:
  SweepCallback(unsigned layerMask, QueryTriggerInteraction triggers, const std::vector<Collider*>& ignored)
      : _layerMask(layerMask), _triggers(triggers), _ignored(ignored) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override { return Queryable(proxy); }

  // Works as RayCallback does, but also keeps the contact point, which for a sphere does not lie
  // on the line its centre follows.
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = ColliderOf(r.m_hitCollisionObject, child);
    if (!TakesHit(c, _layerMask, _triggers, _ignored, r.m_hitFraction, m_closestHitFraction)) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    best = c;
    point = r.m_hitPointLocal;  // world space for sweeps
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }

  Collider* best = nullptr;
  btVector3 point{0, 0, 0};
  btVector3 normal{0, 0, 0};

 private:
  unsigned _layerMask;
  QueryTriggerInteraction _triggers;
  const std::vector<Collider*>& _ignored;
};

// What the last query's sync saw. A query whose world has not changed since (no transform moved,
// no body or collider changed, no object added, removed or re-layered, no step taken) reads the
// world as that sync left it; the rope's obstacle gathering asks several times per step.
struct QuerySync {
  // Null matches no world, so a thread's first query on an existing world syncs it.
  const PhysicsWorld* world = nullptr;
  unsigned long long transforms = ~0ull, physics = ~0ull, structure = ~0ull, steps = ~0ull;
  unsigned tableVersion = ~0u;
};
// Remembers one world per thread; queries that alternate between two scenes sync on each switch.
thread_local QuerySync tQuerySync;

// Looks the world up without creating one: a scene that has none gives null, and its queries find
// nothing.
PhysicsWorld* QueryWorld(Scene& scene) {
  PhysicsWorld* world = scene.FindExtra<PhysicsWorld>();
  if (!world) return nullptr;
  QuerySync& q = tQuerySync;
  // Gravity needs a check of its own because SetGravity raises no counter.
  if (q.world == world && q.transforms == detail::gTransformEpoch && q.physics == detail::gPhysicsEpoch &&
      q.structure == detail::gStructureVersion && q.steps == world->StepCount() &&
      q.tableVersion == Physics::CollisionTableVersion() && world->GravityIs(Physics::Gravity()))
    return world;
  // Poses and shapes are brought up to date first, then the broadphase boxes are fitted to them.
  // With stale boxes a query could pass over an object that has moved.
  world->Sync();
  world->Dynamics().updateAabbs();
  // The counters are read after the sync, so a change made by the sync itself does not force the
  // next query to sync again.
  q = {world, detail::gTransformEpoch, detail::gPhysicsEpoch, detail::gStructureVersion, world->StepCount(),
       Physics::CollisionTableVersion()};
  return world;
}

Scene* ActiveScene() {
  Engine* engine = Engine::Current();
  return engine ? engine->Scenes().GetActiveScene() : nullptr;
}

// Runs only for an accepted hit, so a query that misses leaves the caller's RaycastHit as it was.
void FillHit(RaycastHit& hit, Collider* c, const btVector3& point, btVector3 normal, const glm::vec3& direction,
             float distance) {
  // A zero normal is left alone, since normalizing it would divide by zero.
  if (normal.length2() > 0) normal.normalize();
  glm::vec3 n = ToGlm(normal);
  if (glm::dot(n, direction) > 0.0f) n = -n;  // the surface faces the cast
  hit.collider = c;
  hit.rigidbody = c->AttachedRigidbody();
  hit.point = ToGlm(point);
  hit.normal = n;
  hit.distance = distance;
}

}  // namespace

// Null when the hit's handle yields no collider, so callers must check it.
Transform* RaycastHit::GetTransform() const {
  Collider* c = collider.Get();
  return c ? &c->GetTransform() : nullptr;
}

// ---- queries

bool Physics::Raycast(Scene& scene, const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                      float maxDistance, unsigned layerMask, QueryTriggerInteraction triggers) {
  const float length = glm::length(direction);
  // Written as negated comparisons so that NaN fails too. An infinite maxDistance passes and is
  // cut to kFarthest below.
  if (!(length > 0.0f) || !(maxDistance > 0.0f) || !std::isfinite(length)) return false;
  PhysicsWorld* world = QueryWorld(scene);
  if (!world) return false;
  const glm::vec3 dir = direction / length;
  const float reach = std::min(maxDistance, kFarthest);
  std::vector<Collider*>& inside = tStartInside;
  // Must run before the ray test, whose callback reads this list. The list is shared by the casts
  // of a thread, and each new cast overwrites it.
  Overlapping(*world, origin, kRayStartRadius, Physics::kAllLayers, QueryTriggerInteraction::Collide, inside);
  const btVector3 from = ToBt(origin);
  const btVector3 to = ToBt(origin + dir * reach);
  RayCallback callback(layerMask, triggers, inside);
  // Bullet's default ray test misses convex surfaces within about 0.01 of the ray's start (a
  // grounding check starts just above the surface it looks for); the GJK cast does not.
  callback.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  world->Dynamics().rayTest(from, to, callback);
  if (!callback.best) return false;
  // The fraction counts along the shortened reach, not along maxDistance. With an infinite
  // maxDistance the reach is 10000, so a fraction of 0.0003 is a distance of 3.
  const float fraction = callback.m_closestHitFraction;
  FillHit(hit, callback.best, from.lerp(to, fraction), callback.normal, dir, fraction * reach);
  return true;
}

bool Physics::SphereCast(Scene& scene, const glm::vec3& origin, float radius, const glm::vec3& direction,
                         RaycastHit& hit, float maxDistance, unsigned layerMask, QueryTriggerInteraction triggers) {
  // Zero, negative and NaN radii all become a plain ray.
  if (!(radius > 0.0f)) return Raycast(scene, origin, direction, hit, maxDistance, layerMask, triggers);
  const float length = glm::length(direction);
  if (!(length > 0.0f) || !(maxDistance > 0.0f) || !std::isfinite(length)) return false;
  PhysicsWorld* world = QueryWorld(scene);
  if (!world) return false;
  const glm::vec3 dir = direction / length;
  const float reach = std::min(maxDistance, kFarthest);
  // Bullet's sweep reports colliders the sphere starts in at distance zero; the cast looks past them.
  std::vector<Collider*>& overlapped = tStartInside;
  // Uses the full radius of the sweep, so a wall that the sphere already touches is ignored even
  // if its centre is outside.
  Overlapping(*world, origin, radius, Physics::kAllLayers, QueryTriggerInteraction::Collide, overlapped);
  btSphereShape sphere(radius);
  const btTransform from(btQuaternion::getIdentity(), ToBt(origin));
  const btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * reach));
  SweepCallback callback(layerMask, triggers, overlapped);
  world->Dynamics().convexSweepTest(&sphere, from, to, callback);
  if (!callback.best) return false;
  // The distance is how far the centre travels, not how far away the point is. A sphere of radius
  // 0.5 sent straight at a wall 3 units away stops at about 2.5.
  FillHit(hit, callback.best, callback.point, callback.normal, dir, callback.m_closestHitFraction * reach);
  return true;
}

void Physics::OverlapSphere(Scene& scene, const glm::vec3& center, float radius, unsigned layerMask,
                            QueryTriggerInteraction triggers, std::vector<Collider*>& out) {
  // Emptied before the early returns, so a failed query leaves no earlier results in the list.
  out.clear();
  // Zero is allowed and tests a tiny sphere; a negative or NaN radius finds nothing.
  if (!(radius >= 0.0f)) return;
  PhysicsWorld* world = QueryWorld(scene);
  if (!world) return;
  Overlapping(*world, center, radius, layerMask, triggers, out);
}

std::vector<Collider*> Physics::OverlapSphere(Scene& scene, const glm::vec3& center, float radius, unsigned layerMask,
                                              QueryTriggerInteraction triggers) {
  if (!(radius >= 0.0f)) return {};
  PhysicsWorld* world = QueryWorld(scene);
  if (!world) return {};
  return Overlapping(*world, center, radius, layerMask, triggers);
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
                      unsigned layerMask, QueryTriggerInteraction triggers) {
  Scene* scene = ActiveScene();
  return scene && Raycast(*scene, origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit& hit,
                         float maxDistance, unsigned layerMask, QueryTriggerInteraction triggers) {
  Scene* scene = ActiveScene();
  return scene && SphereCast(*scene, origin, radius, direction, hit, maxDistance, layerMask, triggers);
}

std::vector<Collider*> Physics::OverlapSphere(const glm::vec3& center, float radius, unsigned layerMask,
                                              QueryTriggerInteraction triggers) {
  Scene* scene = ActiveScene();
  return scene ? OverlapSphere(*scene, center, radius, layerMask, triggers) : std::vector<Collider*>{};
}

// Gathers the whole list before testing it, so it costs as much as OverlapSphere.
bool Physics::CheckSphere(const glm::vec3& center, float radius, unsigned layerMask, QueryTriggerInteraction triggers) {
  return !OverlapSphere(center, radius, layerMask, triggers).empty();
}

// Queries that follow on this thread skip their own sync as long as nothing changes in between.
void Physics::SyncTransforms() {
  if (Scene* scene = ActiveScene()) QueryWorld(*scene);
}

void Physics::SyncTransforms(Scene& scene) { QueryWorld(scene); }

// ---- settings

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  // Layers outside 0 to 31 are ignored, since they have no row or bit in the table.
  if (layer1 < 0 || layer1 >= 32 || layer2 < 0 || layer2 >= 32) return;
  Settings& s = Global();
  if (ignore) {
    // Both rows change together, because the broadphase filter needs both sides to agree. For
    // layers 3 and 5, row 3 loses bit 5 (0x20) and row 5 loses bit 3 (0x08).
    s.collisionMask[static_cast<size_t>(layer1)] &= ~(1u << layer2);
    s.collisionMask[static_cast<size_t>(layer2)] &= ~(1u << layer1);
  } else {
    s.collisionMask[static_cast<size_t>(layer1)] |= 1u << layer2;
    s.collisionMask[static_cast<size_t>(layer2)] |= 1u << layer1;
  }
  // Raised even if the pair already had this setting, so each valid call makes worlds put their
  // bodies back with fresh masks at the next sync.
  ++s.version;
}

// Reading one row is enough as the table is symmetric. An invalid layer counts as not ignored.
bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
  if (layer1 < 0 || layer1 >= 32 || layer2 < 0 || layer2 >= 32) return false;
  return (Global().collisionMask[static_cast<size_t>(layer1)] & (1u << layer2)) == 0;
}

// An invalid layer gets an empty mask, meaning it collides with nothing.
unsigned Physics::CollisionMask(int layer) {
  if (layer < 0 || layer >= 32) return 0;
  return Global().collisionMask[static_cast<size_t>(layer)];
}

unsigned Physics::CollisionTableVersion() { return Global().version; }

glm::vec3 Physics::Gravity() { return Global().gravity; }

// Takes effect at each world's next sync, which compares this value with its own copy and passes a
// new one on to Bullet and the bodies.
void Physics::SetGravity(const glm::vec3& gravity) { Global().gravity = gravity; }

}  // namespace engine::physics
