#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/StructureVersion.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/BulletMemory.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics {

namespace {

constexpr float kStaticFriction = 0.8f;

// Which pairs may touch: something must move, both must push, and their layers must agree.
class LayerFilter : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
    if (!a->hasContactResponse() || !b->hasContactResponse()) return false;
    return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
           (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
  }
};

bool Near(const glm::vec3& a, const glm::vec3& b, float eps) {
  const glm::vec3 d = glm::abs(a - b);
  return d.x <= eps && d.y <= eps && d.z <= eps;
}
bool Near(const glm::quat& a, const glm::quat& b, float eps) { return std::abs(glm::dot(a, b)) >= 1.0f - eps; }

bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

int LayerBit(int layer) { return static_cast<int>(1u << (layer & 31)); }
int LayerMaskOf(int layer) { return static_cast<int>(Physics::CollisionMask(layer & 31)); }

}  // namespace

// Free blocks of each size kept for Bullet when a level loads.
constexpr int kReservedContactBlocks = 256;

// The constraint solver's work arrays, sized as the world is made (while its level loads): Bullet
// grows them the first time a step needs more (a joint's rows, a torn limb's first contacts), and
// arrays that large come from the heap, not from our pools. They never shrink, so after this a
// level's steps find the room they need. Enough for a few characters, their joints and what they
// touch; a level beyond it grows an array once, as before.
class ReservedSolver : public btSequentialImpulseConstraintSolver {
 public:
  ReservedSolver() {
    m_tmpSolverBodyPool.reserve(128);
    m_tmpSolverContactConstraintPool.reserve(512);
    m_tmpSolverNonContactConstraintPool.reserve(512);
    m_tmpSolverContactFrictionConstraintPool.reserve(1024);
    m_tmpSolverContactRollingFrictionConstraintPool.reserve(256);
    m_orderTmpConstraintPool.reserve(1024);
    m_orderNonContactConstraintPool.reserve(512);
    m_orderFrictionConstraintPool.reserve(1024);
    m_tmpConstraintSizesPool.reserve(128);
  }
};

struct PhysicsWorld::Impl {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  ReservedSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  LayerFilter filter;

  Impl() {
    world.getPairCache()->setOverlapFilterCallback(&filter);
    btContactSolverInfo& info = world.getSolverInfo();
    info.m_numIterations = kSolverIterations;
    info.m_splitImpulse = true;
    // Static colliders change their boxes only when they move; we tell the world then.
    world.setForceUpdateAllAabbs(false);
  }
};

PhysicsWorld::PhysicsWorld() : _impl(std::make_unique<Impl>()) {
  _gravity = Physics::Gravity();
  _impl->world.setGravity(ToBt(_gravity));
}

PhysicsWorld::~PhysicsWorld() {
  // Parts still registered (normally none: they leave when disabled) let go of this world.
  while (!_joints.empty()) Remove(_joints.back());
  while (!_colliders.empty()) Remove(_colliders.back());
  while (!_bodies.empty()) Remove(_bodies.back());
}

PhysicsWorld& PhysicsWorld::Of(Scene& scene) { return scene.Extra<PhysicsWorld>(); }

void PhysicsWorld::InstallSystem(Engine& engine) {
  if (engine.HasSystem(kSystemName)) return;
  Engine* owner = &engine;
  engine.AddSystem(Phase::FixedStep, kFixedStepOrder, kSystemName, [owner] {
    const float dt = owner->GetTime().fixedDeltaTime;
    for (const auto& scene : owner->Scenes().LoadedScenes())
      if (PhysicsWorld* world = scene->FindExtra<PhysicsWorld>()) world->Step(dt);
  });
  // The bodies, shapes and joints of a level are built as it loads, not in its first step.
  engine.AddSystem(Phase::SceneLoaded, kFixedStepOrder, kBuildName, [owner] {
    // Room for the contacts of bodies that begin to touch (a torn limb tumbling), taken now.
    bullet_memory::Reserve(kReservedContactBlocks);
    for (const auto& scene : owner->Scenes().LoadedScenes())
      if (PhysicsWorld* world = scene->FindExtra<PhysicsWorld>()) world->Sync();
  });
}

btDiscreteDynamicsWorld& PhysicsWorld::Dynamics() { return _impl->world; }

int PhysicsWorld::ActiveJointCount() const {
  return static_cast<int>(std::count_if(_joints.begin(), _joints.end(), [](CharacterJoint* j) { return j->IsHolding(); }));
}

// ---- registration

void PhysicsWorld::Add(Collider* collider) {
  if (collider->_world == this) return;
  if (collider->_world) collider->_world->Remove(collider);
  collider->_world = this;
  _colliders.push_back(collider);
}

void PhysicsWorld::Remove(Collider* collider) {
  if (collider->_world != this) return;
  if (collider->_body) collider->_body->DetachCollider(collider);
  if (collider->_object) {
    _impl->world.removeCollisionObject(collider->_object.get());
    collider->_object.reset();
  }
  _colliders.erase(std::remove(_colliders.begin(), _colliders.end(), collider), _colliders.end());
  collider->_world = nullptr;
}

void PhysicsWorld::Add(Rigidbody* body) {
  if (body->_world == this) return;
  if (body->_world) body->_world->Remove(body);
  body->_world = this;
  body->_rebuild = true;
  _bodies.push_back(body);
}

void PhysicsWorld::Remove(Rigidbody* body) {
  if (body->_world != this) return;
  ReleaseJointsOf(*body);
  if (body->_body) body->RemoveFromWorld();
  while (!body->_colliders.empty()) body->DetachCollider(body->_colliders.back());
  _bodies.erase(std::remove(_bodies.begin(), _bodies.end(), body), _bodies.end());
  body->_world = nullptr;
  body->_movePosition.reset();
  body->_moveRotation.reset();
}

void PhysicsWorld::Add(CharacterJoint* joint) {
  if (joint->_world == this) return;
  if (joint->_world) joint->_world->Remove(joint);
  joint->_world = this;
  joint->_frameDirty = true;
  _joints.push_back(joint);
}

void PhysicsWorld::Remove(CharacterJoint* joint) {
  if (joint->_world != this) return;
  joint->Release();
  _joints.erase(std::remove(_joints.begin(), _joints.end(), joint), _joints.end());
  joint->_world = nullptr;
}

void PhysicsWorld::ReleaseJointsOf(Rigidbody& body) {
  if (!body._body) return;
  for (CharacterJoint* joint : _joints)
    if (joint->Uses(body._body.get())) joint->Release();
}

void PhysicsWorld::RebaseJointsOf(Rigidbody& body, const glm::vec3& oldPosition, const glm::quat& oldRotation) {
  if (!body._body) return;
  for (CharacterJoint* joint : _joints)
    if (joint->Uses(body._body.get()))
      joint->Rebase(body._body.get(), oldPosition, oldRotation, body._comPosition, body._comRotation);
}

// ---- sync

void PhysicsWorld::Sync() {
  if (_syncing) return;
  _syncing = true;
  const glm::vec3 gravity = Physics::Gravity();
  if (gravity != _gravity) {
    _gravity = gravity;
    _impl->world.setGravity(ToBt(gravity));
    for (Rigidbody* body : _bodies)
      if (body->_body) body->ApplyGravityFlag();
  }
  if (_tableVersion != Physics::CollisionTableVersion()) {
    // The layer table changed: every object takes its new masks.
    _tableVersion = Physics::CollisionTableVersion();
    for (Rigidbody* body : _bodies)
      if (body->_inWorld) {
        body->RemoveFromWorld();
        body->AddToWorld();
      }
    for (Collider* collider : _colliders)
      if (collider->_object) {
        _impl->world.removeCollisionObject(collider->_object.get());
        collider->_object.reset();
      }
  }
  DropDestroyed();
  SyncColliders();
  SyncBodies();
  SyncJoints();
  _syncing = false;
  _syncedAt = {detail::gTransformEpoch, detail::gPhysicsEpoch, detail::gStructureVersion, _stepCount,
               Physics::CollisionTableVersion()};
}

bool PhysicsWorld::SyncedUpToDate() const {
  return _syncedAt.transforms == detail::gTransformEpoch && _syncedAt.physics == detail::gPhysicsEpoch &&
         _syncedAt.structure == detail::gStructureVersion && _syncedAt.steps == _stepCount &&
         _syncedAt.table == Physics::CollisionTableVersion() && _gravity == Physics::Gravity();
}

void PhysicsWorld::DropDestroyed() {
  // Destroyed parts leave at once, not at the end of the frame: a destroyed joint frees its limb
  // in the very next step.
  for (size_t i = _joints.size(); i-- > 0;)
    if (_joints[i]->IsDestroyed()) Remove(_joints[i]);
  for (size_t i = _bodies.size(); i-- > 0;)
    if (_bodies[i]->IsDestroyed()) Remove(_bodies[i]);
  for (size_t i = _colliders.size(); i-- > 0;)
    if (_colliders[i]->IsDestroyed()) Remove(_colliders[i]);
}

void PhysicsWorld::SyncColliders() {
  // Which body holds a collider changes only with the scene's shape (objects moved under others,
  // components added or removed) or with bodies and colliders joining or leaving the world; while
  // neither changed since the last walk, every collider keeps the body it has.
  const bool ownersKnown =
      _ownersStructure == detail::gStructureVersion && _ownersPhysics == detail::gPhysicsEpoch;
  for (Collider* c : _colliders) {
    Rigidbody* owner = nullptr;
    if (ownersKnown)
      owner = c->_body;
    else if (!c->_isTrigger)
      for (SceneObject* o = &c->GetSceneObject(); o && !owner; o = o->Parent())
        if (Rigidbody* body = o->GetComponent<Rigidbody>(); body && body->_world == this) owner = body;

    bool reshaped = false;
    std::unique_ptr<btCollisionShape> old = c->UpdateShape(reshaped);
    if (reshaped) {
      if (c->_body) {
        if (old) c->_body->_compound->removeChildShape(old.get());
        c->_body->_rebuild = true;
      }
      if (c->_object) {
        _impl->world.removeCollisionObject(c->_object.get());
        c->_object.reset();
      }
    }
    old.reset();

    if (owner != c->_body) {
      if (c->_body) c->_body->DetachCollider(c);
      if (owner) owner->AttachCollider(c);
    }
    if (owner) {
      if (c->_object) {
        _impl->world.removeCollisionObject(c->_object.get());
        c->_object.reset();
      }
    } else {
      SyncStaticObject(*c);
    }
  }
  _ownersStructure = detail::gStructureVersion;
  _ownersPhysics = detail::gPhysicsEpoch;
}

void PhysicsWorld::SyncStaticObject(Collider& c) {
  const Transform& t = c.GetTransform();
  const int layer = c.Layer();
  if (c._object && c._object->getBroadphaseHandle()->m_collisionFilterGroup != LayerBit(layer)) {
    _impl->world.removeCollisionObject(c._object.get());
    c._object.reset();
  }
  const bool fresh = !c._object;
  if (fresh) {
    c._object = std::make_unique<btCollisionObject>();
    c._object->setCollisionShape(c._shape.get());
    c._object->setUserPointer(&c);
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c._isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    c._object->setCollisionFlags(flags);
    c._object->setFriction(kStaticFriction);
  }
  if (fresh || c._syncedVersion != t.Version()) {
    const btTransform pose(ToBt(t.Rotation()), ToBt(t.TransformPoint(c.Center())));
    const bool moved = !fresh && !(c._object->getWorldTransform() == pose);
    c._object->setWorldTransform(pose);
    c._object->setInterpolationWorldTransform(pose);
    c._syncedVersion = t.Version();
    if (moved) {
      _impl->world.updateSingleAabb(c._object.get());
      WakeTouching(*c._object);
    }
  }
  if (fresh) _impl->world.addCollisionObject(c._object.get(), LayerBit(layer), LayerMaskOf(layer));
}

void PhysicsWorld::WakeTouching(btCollisionObject& object) {
  btDispatcher& dispatcher = _impl->dispatcher;
  for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const btCollisionObject* other = nullptr;
    if (m->getBody0() == &object) other = m->getBody1();
    if (m->getBody1() == &object) other = m->getBody0();
    if (other) const_cast<btCollisionObject*>(other)->activate(true);
  }
}

void PhysicsWorld::SortBodies() {
  for (Rigidbody* body : _bodies) {
    int depth = 0;
    for (const SceneObject* o = body->GetSceneObject().Parent(); o; o = o->Parent()) ++depth;
    body->_depth = depth;
  }
  // A stable insertion sort in place: the list is almost always sorted already, and unlike
  // std::stable_sort it needs no buffer from the heap each step.
  for (size_t i = 1; i < _bodies.size(); ++i) {
    Rigidbody* b = _bodies[i];
    size_t j = i;
    for (; j > 0 && b->_depth < _bodies[j - 1]->_depth; --j) _bodies[j] = _bodies[j - 1];
    _bodies[j] = b;
  }
}

void PhysicsWorld::SyncBodies() {
  // Reparenting may change depths (and bumps the scene's shape); sorting a few dozen bodies is cheap.
  if (_sortedStructure != detail::gStructureVersion || _sortedPhysics != detail::gPhysicsEpoch || _bodies.size() != _sortedCount) {
    SortBodies();
    _sortedStructure = detail::gStructureVersion;
    _sortedPhysics = detail::gPhysicsEpoch;
    _sortedCount = _bodies.size();
  }
  Engine* engine = Engine::Current();
  const float dt = engine ? engine->GetTime().fixedDeltaTime : Time::kFixedDeltaTime;
  for (Rigidbody* rb : _bodies) {
    Transform& t = rb->GetTransform();
    if (!rb->_body) rb->CreateBody();
    const unsigned version = t.Version();
    // A transform that kept its version kept its scale too.
    if (!rb->_rebuild && !(rb->_scaleChecked && rb->_scaleCheckedVersion == version)) {
      if (!Near(t.LossyScale(), rb->_builtScale, 1e-6f)) {
        rb->_rebuild = true;
      } else {
        rb->_scaleChecked = true;
        rb->_scaleCheckedVersion = version;
      }
    }
    if (!rb->_rebuild) {
      // Colliders on child objects that moved relative to the body reshape it. One whose
      // transform and body kept their versions since it was last found in place is in place.
      bool posed = false;
      glm::vec3 bodyPosition(0.0f);
      glm::quat inverseRotation(1, 0, 0, 0);
      for (Collider* c : rb->_colliders) {
        if (&c->GetSceneObject() == &rb->GetSceneObject()) continue;
        const Transform& ct = c->GetTransform();
        if (c->_bodyLocalChecked && c->_bodyLocalVersion == ct.Version() && c->_bodyLocalBodyVersion == version) continue;
        if (!posed) {
          bodyPosition = t.Position();
          inverseRotation = glm::inverse(t.Rotation());
          posed = true;
        }
        if (!Near(inverseRotation * (ct.Position() - bodyPosition), c->_bodyLocalPosition, 1e-5f) ||
            !Near(inverseRotation * ct.Rotation(), c->_bodyLocalRotation, 1e-7f)) {
          rb->_rebuild = true;
          break;
        }
        c->_bodyLocalChecked = true;
        c->_bodyLocalVersion = ct.Version();
        c->_bodyLocalBodyVersion = version;
      }
    }
    if (rb->_rebuild) {
      rb->_scaleChecked = false;
      for (Collider* c : rb->_colliders) c->_bodyLocalChecked = false;
    }

    const bool teleported = rb->_syncedVersion != t.Version() || !rb->_inWorld;
    glm::vec3 position;
    glm::quat rotation;
    if (rb->_isKinematic) {
      position = rb->_movePosition.value_or(t.Position());
      rotation = rb->_moveRotation.value_or(t.Rotation());
    } else if (teleported) {
      position = t.Position();
      rotation = t.Rotation();
    } else {
      rb->ObjectPoseFromBody(position, rotation);
    }

    if (rb->_rebuild) {
      rb->Rebuild(position, rotation);
    } else if (rb->_isKinematic) {
      // Placed at this very pose of its transform already: the same numbers again change nothing.
      const bool atTransform = !rb->_movePosition && !rb->_moveRotation;
      if (!(atTransform && rb->_placedAtTransform && rb->_placedVersion == version && rb->_inWorld)) {
        rb->PlaceBody(position, rotation, false);
        rb->_placedAtTransform = atTransform;
        rb->_placedVersion = version;
      }
    } else if (teleported) {
      rb->PlaceBody(position, rotation, true);
      rb->_body->activate(true);
      if (rb->_inWorld) _impl->world.updateSingleAabb(rb->_body.get());
    }
    const int group = rb->_colliders.empty() ? 0 : LayerBit(rb->GetSceneObject().Layer());
    if (rb->_inWorld && group != rb->_group) rb->RemoveFromWorld();
    if (!rb->_inWorld) rb->AddToWorld();
    rb->ApplyDamping(dt);
    rb->_syncedVersion = t.Version();
  }
}

void PhysicsWorld::SyncJoints() {
  for (CharacterJoint* joint : _joints) joint->Sync();
}

// ---- step

void PhysicsWorld::Step(float dt) {
  // The rope step synced the world just before (a rope's coupled body reads it there); unless
  // something changed since, only parts destroyed meanwhile need to leave.
  if (SyncedUpToDate()) DropDestroyed();
  else Sync();
  ++_stepCount;
  if (dt > 0.0f) _impl->world.stepSimulation(dt, 0);
  WriteBack();
}

void PhysicsWorld::WriteBack() {
  // Parents first, so that a child body's pose is set after its parent moved it.
  for (Rigidbody* rb : _bodies) {
    if (!rb->_inWorld) continue;
    Transform& t = rb->GetTransform();
    if (rb->_isKinematic) {
      if (rb->_movePosition || rb->_moveRotation) {
        t.SetPositionAndRotation(rb->_movePosition.value_or(t.Position()), rb->_moveRotation.value_or(t.Rotation()));
        rb->_movePosition.reset();
        rb->_moveRotation.reset();
      }
      continue;
    }
    btRigidBody& body = *rb->_body;
    if (!body.isActive()) {
      // A body at rest stays where it lies when a body above it in the hierarchy moves (a torn
      // limb under the torso it left): otherwise the next step would take the moved transform
      // for a teleport, carry the limb along with the torso and wake it.
      if (t.Version() != rb->_syncedVersion) {
        glm::vec3 position;
        glm::quat rotation;
        rb->ObjectPoseFromBody(position, rotation);
        t.SetPositionAndRotation(position, rotation);
      }
      continue;
    }
    if (!Finite(body.getWorldTransform().getOrigin()) || !Finite(body.getLinearVelocity()) ||
        !Finite(body.getAngularVelocity())) {
      // Never hand a broken pose to the scene: put the body back where it was, at rest.
      Log::Warning("Rigidbody on \"" + rb->GetSceneObject().Path() +
                   "\" left the simulation with a non-finite state; it is put back at rest");
      body.setLinearVelocity(btVector3(0, 0, 0));
      body.setAngularVelocity(btVector3(0, 0, 0));
      rb->PlaceBody(t.Position(), t.Rotation(), true);
      continue;
    }
    glm::vec3 position;
    glm::quat rotation;
    rb->ObjectPoseFromBody(position, rotation);
    t.SetPositionAndRotation(position, rotation);
  }
  for (Rigidbody* rb : _bodies) rb->_syncedVersion = rb->GetTransform().Version();
}

}  // namespace engine::physics
