#include "engine/rope/RopeWorld.h"

#include <algorithm>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Engine.h"
#include "engine/core/KindCast.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/SphereCollider.h"
#include "engine/rope/Rope.h"

namespace engine::rope {

namespace {

// Whether the obstacle's surface comes within `reach` of `p` (world space).
bool Within(const RopeObstacle& o, const glm::vec3& p, float reach) {
  // Sphere and capsule distances go negative inside the shape, while the box distance stops at
  // zero there, so an inside point passes for any reach of zero or more. A point 3 from the centre
  // of a sphere of radius 1 passes at reach 2, since 3 − 1 <= 2.
  switch (o.Kind) {
    case RopeObstacle::Shape::Sphere:
      return glm::distance(p, o.A) - o.Radius <= reach;
    case RopeObstacle::Shape::Capsule: {
      const glm::vec3 ab = o.B - o.A;
      const float len2 = glm::dot(ab, ab);
      // A capsule whose two ends coincide would divide zero by zero here; t = 0 treats it as a
      // sphere around A.
      const float t = len2 > 0.0f ? std::clamp(glm::dot(p - o.A, ab) / len2, 0.0f, 1.0f) : 0.0f;
      return glm::distance(p, o.A + ab * t) - o.Radius <= reach;
    }
    case RopeObstacle::Shape::Box: {
      const glm::vec3 half = glm::abs(o.HalfExtents);
      // The axes are orthonormal, so the transpose is the inverse rotation and brings p into the
      // box's own frame, where the nearest point is a plain clamp.
      const glm::vec3 local = glm::transpose(o.Axes) * (p - o.A);
      return glm::length(local - glm::clamp(local, -half, half)) <= reach;
    }
  }
  return false;
}

}  // namespace

// Brings one entry up to date, or returns early with its shape and bounds untouched when nothing
// they were computed from has changed. Each case compares its own shape fields with the copies
// stored at the last computation, so a new field that affects the shape must be stored and
// compared too.
void RopeObstacles::Refresh(Entry& e, const physics::Collider& collider) {
  using Class = Entry::Class;
  // The kind lookup runs once per entry; the result holds until Near resets the entry, which is
  // what makes the static casts below valid.
  if (e.cls == Class::Unseen) {
    if (KindCast<physics::CapsuleCollider>(&collider)) e.cls = Class::Capsule;
    else if (KindCast<physics::SphereCollider>(&collider)) e.cls = Class::Sphere;
    else if (KindCast<physics::BoxCollider>(&collider)) e.cls = Class::Box;
    else e.cls = Class::Other;
  }
  const Transform& t = collider.GetTransform();
  const unsigned version = t.Version();
  // The centre is compared separately from the transform version because it belongs to the
  // collider. An entry not yet known counts as moved, so its first computation cannot be skipped
  // by fields that happen to equal the defaults.
  const bool moved = !e.known || e.transformVersion != version || e.center != collider.Center();
  switch (e.cls) {
    case Class::Capsule: {
      const auto& capsule = static_cast<const physics::CapsuleCollider&>(collider);
      const int direction = static_cast<int>(capsule.Direction());
      if (!moved && e.radius == capsule.Radius() && e.height == capsule.Height() && e.direction == direction) return;
      e.radius = capsule.Radius();
      e.height = capsule.Height();
      e.direction = direction;
      glm::vec3 a, b;
      float r = 0.0f;
      capsule.WorldSegment(a, b, r);
      e.world = {};
      e.world.Kind = RopeObstacle::Shape::Capsule;
      e.world.A = a;
      e.world.B = b;
      e.world.Radius = r;
      e.lo = glm::min(a, b) - glm::vec3(r);
      e.hi = glm::max(a, b) + glm::vec3(r);
      break;
    }
    case Class::Sphere: {
      const auto& sphere = static_cast<const physics::SphereCollider&>(collider);
      if (!moved && e.radius == sphere.Radius()) return;
      e.radius = sphere.Radius();
      e.world = {};
      e.world.Kind = RopeObstacle::Shape::Sphere;
      e.world.A = sphere.WorldCenter();
      e.world.Radius = sphere.WorldRadius();
      e.lo = e.world.A - glm::vec3(e.world.Radius);
      e.hi = e.world.A + glm::vec3(e.world.Radius);
      break;
    }
    case Class::Box: {
      const auto& box = static_cast<const physics::BoxCollider&>(collider);
      if (!moved && e.size == box.Size()) return;
      e.size = box.Size();
      const glm::vec3 lossy = glm::abs(t.LossyScale());
      const glm::quat rotation = t.Rotation();
      e.world = {};
      e.world.Kind = RopeObstacle::Shape::Box;
      e.world.A = t.TransformPoint(box.Center());
      glm::vec3 extent(0.0f);
      for (int k = 0; k < 3; ++k) {
        glm::vec3 axis(0.0f);
        axis[k] = 1.0f;
        e.world.Axes[k] = rotation * axis;
        e.world.HalfExtents[k] = 0.5f * box.Size()[k] * lossy[k];
        // Summing each axis's absolute share gives the half size of the enclosing world box. With
        // half extents of 1 and a 45° turn about z, x gets 0.707 + 0.707 = 1.414.
        extent += glm::abs(e.world.Axes[k]) * std::abs(e.world.HalfExtents[k]);
      }
      e.lo = e.world.A - extent;
      e.hi = e.world.A + extent;
      break;
    }
    case Class::Other:
    case Class::Unseen:
      // Leaving known false makes Near pass over this collider.
      e.known = false;
      return;
  }
  e.center = collider.Center();
  e.transformVersion = version;
  e.known = true;
}

void RopeObstacles::Refresh(Scene& scene) {
  // Entries follow the scene's collider list position by position; a changed scene starts them over.
  if (_structure != Scene::StructureVersion()) {
    _structure = Scene::StructureVersion();
    for (Entry& e : _entries) e = Entry{};
  }
  const KindView<physics::Collider> colliders = scene.ComponentsOfKind<physics::Collider>();
  size_t count = 0;
  for (auto it = colliders.begin(); it != colliders.end(); ++it) ++count;
  if (_entries.size() < count) _entries.resize(count);
  if (_live.capacity() < _entries.size()) _live.reserve(_entries.size());
  _live.clear();
  size_t j = 0;
  for (physics::Collider* collider : colliders) {
    Entry& e = _entries[j++];
    if (!collider->IsActiveAndEnabled() || collider->IsTrigger()) continue;
    const int layer = collider->Layer();
    if (layer < 0 || layer >= 32) continue;
    if (e.collider != collider) {
      e = Entry{};
      e.collider = collider;
    }
    Refresh(e, *collider);
    if (!e.known) continue;
    e.layerBit = 1u << layer;
    _live.push_back(&e);
  }
}

void RopeObstacles::Near(unsigned layerMask, const glm::vec3& center, float reach, std::vector<const Entry*>& out) const {
  for (const Entry* e : _live) {
    if ((e->layerBit & layerMask) == 0u) continue;
    if (center.x < e->lo.x - reach || center.y < e->lo.y - reach || center.z < e->lo.z - reach ||
        center.x > e->hi.x + reach || center.y > e->hi.y + reach || center.z > e->hi.z + reach)
      continue;
    if (Within(e->world, center, reach)) out.push_back(e);
  }
}

RopeWorld& RopeWorld::Of(Scene& scene) { return scene.Extra<RopeWorld>(); }

void RopeWorld::InstallSystem(Engine& engine) {
  if (engine.HasSystem(kSystemName)) return;
  Engine* owner = &engine;
  engine.AddSystem(Phase::FixedStep, kFixedStepOrder, kSystemName, [owner] {
    const float dt = owner->GetTime().fixedDeltaTime;
    for (const auto& scene : owner->Scenes().LoadedScenes())
      if (RopeWorld* world = scene->FindExtra<RopeWorld>()) world->Step(*scene, dt);
  });
  engine.AddSystem(Phase::AfterLateUpdate, kPlaceEndsOrder, kPlaceEndsName, [owner] {
    for (const auto& scene : owner->Scenes().LoadedScenes())
      if (RopeWorld* world = scene->FindExtra<RopeWorld>()) world->PlaceEnds(*scene);
  });
}

bool RopeWorld::AnyCollides() const {
  for (const Ref<Rope>& r : _ropes) {
    const Rope* rope = r.Get();
    if (rope != nullptr && rope->CollideLayers.value != 0u && rope->IsActiveAndEnabled()) return true;
  }
  return false;
}

void RopeWorld::PlaceEnds(Scene& scene) {
  // The limbs moved since the step (animation, IK): their colliders are read again, once for all.
  // Placing the ends reads only the holders and the collider table, never the physics world, so
  // the world is left to the next fixed step to bring up to date.
  _physicsLooked = true;
  if (AnyCollides()) _obstacles.Refresh(scene);
  for (std::size_t i = 0; i < _ropes.size(); ++i) {
    Rope* rope = _ropes[i].Get();
    if (rope != nullptr && rope->IsActiveAndEnabled()) rope->PlaceEnds();
  }
}

void RopeWorld::Add(Rope* rope) {
  // A rope listed twice would be stepped twice per fixed step, so a repeated Add does nothing.
  if (std::none_of(_ropes.begin(), _ropes.end(), [&](const Ref<Rope>& r) { return r.Get() == rope; }))
    _ropes.emplace_back(rope);
}

void RopeWorld::Remove(Rope* rope) {
  std::erase_if(_ropes, [&](const Ref<Rope>& r) { return r.Get() == rope || !r; });
}

void RopeWorld::Step(Scene& scene, float dt) {
  if (_ropes.empty()) return;
  // One look at the physics world for all ropes: a body moved by hand since the last physics step
  // (a teleport, a kinematic limb placed by the IK) is where its transform says before any rope
  // reads it. The physics step that follows finds the world already up to date.
  _physicsLooked = false;
  if (AnyCollides()) _obstacles.Refresh(scene);
  // A rope may be destroyed or disabled by a FixedUpdate; those read as none or inactive here.
  for (std::size_t i = 0; i < _ropes.size(); ++i) {
    Rope* rope = _ropes[i].Get();
    if (rope != nullptr && rope->IsActiveAndEnabled()) rope->FixedStep(dt);
  }
  std::erase_if(_ropes, [](const Ref<Rope>& r) { return !r; });
}

void RopeWorld::LookAtPhysics(Scene& scene) {
  if (_physicsLooked) return;
  _physicsLooked = true;
  // Bodies moved by hand go to the physics world; the broadphase boxes are left to the physics
  // step that follows, which works them out anyway (no rope asks the world a query).
  if (physics::PhysicsWorld* world = scene.FindExtra<physics::PhysicsWorld>()) world->Sync();
}

// Counts live references only, since dead ones can linger until the next Step or Remove; disabled
// ropes still listed are included.
int RopeWorld::RopeCount() const {
  return static_cast<int>(std::count_if(_ropes.begin(), _ropes.end(), [](const Ref<Rope>& r) { return static_cast<bool>(r); }));
}

}  // namespace engine::rope
