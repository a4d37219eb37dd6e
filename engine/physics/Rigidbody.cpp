/*
 * Wraps one Bullet rigid body for a scene object and translates between the object's pose and
 * Bullet's, whose origin is the centre of mass with axes along the principal inertia axes.
 * Enabling hands the component to its scene's PhysicsWorld, and the Bullet side is built later, so
 * most accessors first ask for a sync and fall back to zero, the transform or no action if there
 * is still no body. Mass and collider changes only mark a rebuild; gravity, constraints and
 * kinematic state go straight to an existing body. Rebuild, PlaceBody and ObjectPoseFromBody share
 * the stored centre-of-mass offset and must agree on it.
 */
#include "engine/physics/Rigidbody.h"
#include "engine/core/StructureVersion.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine::physics {

namespace {
constexpr float kFriction = 0.8f;  // per body; Bullet multiplies the two, 0.64 for a pair
constexpr float kPlaceholderRadius = 0.05f;
// A little rolling and spinning resistance in contacts: thin limbs of a fallen ragdoll come to
// rest instead of rocking about their long axes. Nothing changes in free flight.
constexpr float kRollingFriction = 0.02f;

bool Frozen(RigidbodyConstraints all, RigidbodyConstraints one) { return Any(all & one); }

// Per-step damping of Bullet, (1 - d)^dt, that matches 1 / (1 + drag × dt).
float BulletDamping(float drag, float dt) {
  // Also keeps the division by dt below away from zero.
  if (drag <= 0.0f || dt <= 0.0f) return 0.0f;
  // Solving (1 - d)^dt = 1 / (1 + drag × dt) for d gives this power. With drag 1 and dt 0.02,
  // 1.02^-50 is about 0.372, so d is about 0.628, and one step scales the velocity by 0.372^0.02,
  // about 0.980, which is 1 / 1.02.
  return std::clamp(1.0f - std::pow(1.0f + dt * drag, -1.0f / dt), 0.0f, 1.0f);
}
}  // namespace

void Rigidbody::Describe(data::Kind<Rigidbody>& k) {
  k.Field("Mass", &Rigidbody::_mass).Range(kMinMass, kMaxMass);
  k.Field("Drag", &Rigidbody::_drag).Range(0.0f, 1e6f);
  k.Field("AngularDrag", &Rigidbody::_angularDrag).Range(0.0f, 1e6f);
  k.Field("UseGravity", &Rigidbody::_useGravity);
  k.Field("IsKinematic", &Rigidbody::_isKinematic);
  k.Field("Constraints", &Rigidbody::_constraints).Range(0, 126);
}

Rigidbody::Rigidbody() = default;

// The world lists bodies by raw pointer, so this one has to leave before its memory goes.
Rigidbody::~Rigidbody() {
  if (_world) _world->Remove(this);
}

void Rigidbody::Awake() {
  if (Engine* engine = Engine::Current()) PhysicsWorld::InstallSystem(*engine);
}

void Rigidbody::OnEnable() {
  ++engine::detail::gPhysicsEpoch;
  if (Scene* scene = GetScene()) PhysicsWorld::Of(*scene).Add(this);
}

void Rigidbody::OnDisable() {
  ++engine::detail::gPhysicsEpoch;
  if (_world) _world->Remove(this);
}

// ---- settings

void Rigidbody::SetMass(float mass) {
  ++engine::detail::gPhysicsEpoch;
  mass = std::clamp(mass, kMinMass, kMaxMass);
  // Compared after clamping, so asking for more than kMaxMass on a body already at the maximum
  // costs no rebuild.
  if (mass == _mass) return;
  _mass = mass;
  _rebuild = true;  // inertia follows the mass
}

void Rigidbody::SetDrag(float drag) {
  _drag = std::max(0.0f, drag);
  // No real step is negative, so this makes the next ApplyDamping work the coefficients out again.
  _dampingDt = -1.0f;
}

void Rigidbody::SetAngularDrag(float angularDrag) {
  _angularDrag = std::max(0.0f, angularDrag);
  _dampingDt = -1.0f;
}

void Rigidbody::SetUseGravity(bool useGravity) {
  ++engine::detail::gPhysicsEpoch;
  _useGravity = useGravity;
  if (_body) ApplyGravityFlag();
}

void Rigidbody::SetConstraints(RigidbodyConstraints constraints) {
  ++engine::detail::gPhysicsEpoch;
  _constraints = constraints;
  if (_body) ApplyFactors();
}

void Rigidbody::SetIsKinematic(bool isKinematic) {
  ++engine::detail::gPhysicsEpoch;
  if (isKinematic == _isKinematic) return;
  _isKinematic = isKinematic;
  // Targets left by MovePosition and MoveRotation belong to the old mode and must not act after
  // the switch.
  _movePosition.reset();
  _moveRotation.reset();
  if (!_body) return;
  const bool wasInWorld = _inWorld;
  // Bullet sorts a body into its lists and picks its activation state from mass and flags when it
  // is added, so the switch is made outside the world and the body added again last.
  RemoveFromWorld();
  _body->setLinearVelocity(btVector3(0, 0, 0));
  _body->setAngularVelocity(btVector3(0, 0, 0));
  _body->clearForces();
  if (isKinematic) {
    _body->setCollisionFlags(_body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  } else {
    _body->setCollisionFlags(_body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
  }
  ApplyMassProps();
  // The body starts from where its transform is, at rest.
  const Transform& t = GetTransform();
  PlaceBody(t.Position(), t.Rotation(), true);
  // Notes the transform version the body now matches, so this placement does not count as a later
  // move by hand.
  _syncedVersion = t.Version();
  if (wasInWorld) AddToWorld();
}

// ---- state

void Rigidbody::EnsureBuilt() const {
  // Lets a caller use a body in the same frame it was enabled, before any step has run. Without a
  // world nothing gets built, which is why callers test Built() again afterwards.
  if (!Built() && _world) _world->Sync();
}

glm::vec3 Rigidbody::Velocity() const {
  EnsureBuilt();
  return Built() ? ToGlm(_body->getLinearVelocity()) : glm::vec3(0.0f);
}

void Rigidbody::SetVelocity(const glm::vec3& velocity) {
  EnsureBuilt();
  if (!Built()) return;
  // The factor is 0 on frozen axes, so a velocity set by hand cannot get past the constraints.
  _body->setLinearVelocity(ToBt(velocity) * _body->getLinearFactor());
  if (!_isKinematic) _body->activate(true);
}

glm::vec3 Rigidbody::AngularVelocity() const {
  EnsureBuilt();
  return Built() ? ToGlm(_body->getAngularVelocity()) : glm::vec3(0.0f);
}

void Rigidbody::SetAngularVelocity(const glm::vec3& angularVelocity) {
  EnsureBuilt();
  if (!Built()) return;
  _body->setAngularVelocity(ToBt(angularVelocity) * _body->getAngularFactor());
  if (!_isKinematic) _body->activate(true);
}

glm::vec3 Rigidbody::GetPointVelocity(const glm::vec3& worldPoint) const {
  EnsureBuilt();
  if (!Built()) return glm::vec3(0.0f);
  // Despite its name, the Bullet call takes an offset from the centre of mass in world axes and
  // returns v + ω × r. At rest but spinning at (0, 0, 2), a point at offset (1, 0, 0) moves at (0,
  // 2, 0).
  return ToGlm(_body->getVelocityInLocalPoint(ToBt(worldPoint) - _body->getCenterOfMassPosition()));
}

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
  EnsureBuilt();
  if (!Built() || _isKinematic) return;
  const btVector3 f = ToBt(force);
  // Forces gather until the next step and act over its length, while impulses change the velocity
  // at once. The two modes that ignore mass multiply by it first, so Bullet's division cancels
  // out: a VelocityChange of 3 on mass 4 is an impulse of 12, which adds 3 m/s.
  switch (mode) {
    case ForceMode::Force:
      _body->applyCentralForce(f);
      break;
    case ForceMode::Acceleration:
      _body->applyCentralForce(f * _mass);
      break;
    case ForceMode::Impulse:
      _body->applyCentralImpulse(f);
      break;
    case ForceMode::VelocityChange:
      _body->applyCentralImpulse(f * _mass);
      break;
  }
  _body->activate(true);
}

void Rigidbody::AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode) {
  EnsureBuilt();
  if (!Built() || _isKinematic) return;
  // Bullet's own point forces drop the turn of frozen position axes; a body held on an axis
  // still turns when pushed off its centre along it.
  const btVector3 f = ToBt(mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange ? force * _mass : force);
  // The lever arm runs from the centre of mass, not the object's origin. A force of (0, 10, 0) at
  // arm (0.5, 0, 0) gives a torque of (0, 0, 5).
  const btVector3 arm = ToBt(worldPoint) - _body->getCenterOfMassPosition();
  if (mode == ForceMode::Force || mode == ForceMode::Acceleration) {
    _body->applyCentralForce(f);
    _body->applyTorque(arm.cross(f));
  } else {
    _body->applyCentralImpulse(f);
    _body->applyTorqueImpulse(arm.cross(f));
  }
  _body->activate(true);
}

void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
  EnsureBuilt();
  if (!Built() || _isKinematic) return;
  const btVector3 t = ToBt(torque);
  // Bullet keeps only the inverse tensor, so it is inverted back to turn an angular acceleration
  // into a torque. About an axis with inertia 0.2, an acceleration of 5 needs a torque of 1.
  const btMatrix3x3 inertiaWorld = _body->getInvInertiaTensorWorld().inverse();
  switch (mode) {
    case ForceMode::Force:
      _body->applyTorque(t);
      break;
    case ForceMode::Acceleration:
      _body->applyTorque(inertiaWorld * t);
      break;
    case ForceMode::Impulse:
      _body->applyTorqueImpulse(t);
      break;
    case ForceMode::VelocityChange:
      _body->setAngularVelocity(_body->getAngularVelocity() + t * _body->getAngularFactor());
      break;
  }
  _body->activate(true);
}

glm::vec3 Rigidbody::Position() const {
  // A dynamic body's newest pose is in Bullet until the world writes it back, so it is read from
  // there. A kinematic or unbuilt body follows its transform.
  if (Built() && !_isKinematic) {
    glm::vec3 p;
    glm::quat q;
    ObjectPoseFromBody(p, q);
    return p;
  }
  return GetTransform().Position();
}

glm::quat Rigidbody::Rotation() const {
  if (Built() && !_isKinematic) {
    glm::vec3 p;
    glm::quat q;
    ObjectPoseFromBody(p, q);
    return q;
  }
  return GetTransform().Rotation();
}

void Rigidbody::SetPosition(const glm::vec3& position) {
  ++engine::detail::gPhysicsEpoch;
  Transform& t = GetTransform();
  // Read through Rotation() so that a dynamic body keeps the turn Bullet has for it. Velocities
  // are left alone by the move.
  const glm::quat rotation = Rotation();
  t.SetPosition(position);
  if (Built()) {
    PlaceBody(position, rotation, true);
    if (!_isKinematic) _body->activate(true);
  }
  // Taken after the transform was written, otherwise this very write would look like a move by
  // hand.
  _syncedVersion = t.Version();
}

void Rigidbody::SetRotation(const glm::quat& rotation) {
  ++engine::detail::gPhysicsEpoch;
  Transform& t = GetTransform();
  const glm::vec3 position = Position();
  t.SetRotation(rotation);
  if (Built()) {
    PlaceBody(position, rotation, true);
    if (!_isKinematic) _body->activate(true);
  }
  _syncedVersion = t.Version();
}

void Rigidbody::MovePosition(const glm::vec3& position) {
  ++engine::detail::gPhysicsEpoch;
  // A kinematic body only stores the target here, while a dynamic one is teleported at once.
  if (_isKinematic)
    _movePosition = position;
  else
    SetPosition(position);
}

void Rigidbody::MoveRotation(const glm::quat& rotation) {
  ++engine::detail::gPhysicsEpoch;
  if (_isKinematic)
    _moveRotation = glm::normalize(rotation);
  else
    SetRotation(rotation);
}

void Rigidbody::Sleep() {
  EnsureBuilt();
  if (!Built() || _isKinematic) return;
  // Velocities are cleared first, so a body woken later does not carry on with its old motion.
  _body->setLinearVelocity(btVector3(0, 0, 0));
  _body->setAngularVelocity(btVector3(0, 0, 0));
  _body->setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
  EnsureBuilt();
  if (Built() && !_isKinematic) _body->activate(true);
}

bool Rigidbody::IsSleeping() const {
  EnsureBuilt();
  return Built() && _body->getActivationState() == ISLAND_SLEEPING;
}

glm::vec3 Rigidbody::WorldCenterOfMass() const {
  EnsureBuilt();
  if (Built()) return ToGlm(_body->getCenterOfMassPosition());
  const Transform& t = GetTransform();
  return t.Position() + t.Rotation() * _comPosition;
}

// Uses the transform's pose even when a body exists, so it can differ from WorldCenterOfMass while
// the transform lags behind Bullet. The sync is still needed, because Rebuild sets the offset.
glm::vec3 Rigidbody::PoseCenterOfMass() const {
  EnsureBuilt();
  const Transform& t = GetTransform();
  return t.Position() + t.Rotation() * _comPosition;
}

// ---- coupling

float Rigidbody::InverseMass() const {
  EnsureBuilt();
  // Zero stands for a body that impulses cannot move.
  return Built() && !_isKinematic ? _body->getInvMass() : 0.0f;
}

void Rigidbody::ApplyImpulseAtPoint(const glm::vec3& impulse, const glm::vec3& worldPoint) {
  EnsureBuilt();
  if (!Built() || _isKinematic) return;
  const btVector3 j = ToBt(impulse);
  _body->applyCentralImpulse(j);
  _body->applyTorqueImpulse((ToBt(worldPoint) - _body->getCenterOfMassPosition()).cross(j));
  // Wakes a sleeping body, but leaves an awake one's count towards sleep running: a body held
  // still by a steady push may still come to rest.
  if (!_body->isActive()) _body->activate(true);
}

void Rigidbody::ApplyPositionCorrection(const glm::vec3& delta) {
  EnsureBuilt();
  if (!Built() || _isKinematic) return;
  btTransform t = _body->getWorldTransform();
  // Shifts the pose without adding velocity, and drops frozen axes: with Y frozen, (0.1, 0.2, 0)
  // moves the body by (0.1, 0, 0). The transform is not written here.
  t.setOrigin(t.getOrigin() + ToBt(delta) * _body->getLinearFactor());
  _body->setWorldTransform(t);
  _body->setInterpolationWorldTransform(t);
  if (!_body->isActive()) _body->activate(true);
}

// ---- the world's side

void Rigidbody::CreateBody() {
  _compound = std::make_unique<btCompoundShape>(true, 0);
  btRigidBody::btRigidBodyConstructionInfo info(_mass, nullptr, _compound.get(), btVector3(1, 1, 1));
  info.m_friction = kFriction;
  info.m_restitution = 0.0f;
  info.m_linearSleepingThreshold = PhysicsWorld::kLinearSleepThreshold;
  info.m_angularSleepingThreshold = PhysicsWorld::kAngularSleepThreshold;
  _body = std::make_unique<btRigidBody>(info);
  _body->setUserPointer(this);
  _body->setRollingFriction(kRollingFriction);
  _body->setSpinningFriction(kRollingFriction);
  if (_isKinematic) _body->setCollisionFlags(_body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  _rebuild = true;
}

// Refills the compound from the attached colliders, then derives mass split, centre of mass,
// inertia and collision thresholds from it. The object's pose is passed in and must be the one the
// colliders' transforms currently hang from, since their offsets are measured against it.
void Rigidbody::Rebuild(const glm::vec3& objectPosition, const glm::quat& objectRotation) {
  const bool wasInWorld = _inWorld;
  const glm::vec3 oldComPosition = _comPosition;
  const glm::quat oldComRotation = _comRotation;
  RemoveFromWorld();
  btCompoundShape& compound = *_compound;
  while (compound.getNumChildShapes() > 0) compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);

  const glm::quat inverseRotation = glm::inverse(objectRotation);
  const btTransform toObject = ToBt(objectPosition, objectRotation).inverse();
  std::vector<btScalar> masses;
  float totalVolume = 0.0f;
  for (Collider* c : _colliders) {
    const Transform& ct = c->GetTransform();
    const btTransform colliderWorld = ToBt(ct.TransformPoint(c->Center()), ct.Rotation());
    compound.addChildShape(toObject * colliderWorld, c->_shape.get());
    // The lower bound keeps a flattened collider from making the total volume zero, which the mass
    // split divides by.
    const float volume = std::max(1e-9f, c->Volume(glm::abs(ct.LossyScale())));
    masses.push_back(volume);
    totalVolume += volume;
    c->_bodyLocalPosition = inverseRotation * (ct.Position() - objectPosition);
    c->_bodyLocalRotation = inverseRotation * ct.Rotation();
  }
  btTransform principal;
  principal.setIdentity();
  btVector3 inertia(1, 1, 1);
  if (_colliders.empty()) {
    if (!_placeholder) _placeholder = std::make_unique<btSphereShape>(kPlaceholderRadius);
    compound.addChildShape(btTransform::getIdentity(), _placeholder.get());
    // The solid ball it touches nothing as. (The inertia of a ball of half a unit, 50 times
    // more, made an attach point welded to a hand outweigh the forearm's turn about its own axis
    // thirtyfold, and the solver never brought a ragdoll holding one to rest.)
    inertia = btVector3(1, 1, 1) * (0.4f * kPlaceholderRadius * kPlaceholderRadius * _mass);
  } else {
    // Mass is shared by volume, as if the density were even: 3 kg over volumes 1 and 2 gives 1 kg
    // and 2 kg.
    for (btScalar& m : masses) m = _mass * m / totalVolume;
    compound.calculatePrincipalAxisTransform(masses.data(), principal, inertia);
    const btTransform toPrincipal = principal.inverse();
    // Bullet wants the body's origin at the centre of mass, so the children move the opposite way.
    // Two equal balls at x = 0 and x = 1 have their centre at 0.5 and end up half a unit to either
    // side of it. The bounds are recomputed once after the loop.
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
      compound.updateChildTransform(i, toPrincipal * compound.getChildTransform(i), false);
    compound.recalculateLocalAabb();
  }
  // Bullet reads a zero inertia component as an axis that cannot turn, so each one is kept
  // slightly above zero.
  const float floor = 1e-6f * _mass + 1e-12f;
  _localInertia = glm::max(ToGlm(inertia), glm::vec3(floor));
  _comPosition = ToGlm(principal.getOrigin());
  _comRotation = glm::normalize(ToGlm(principal.getRotation()));
  _builtScale = GetTransform().LossyScale();

  // Continuous collision for bodies moving more than their own half size in one step.
  float smallest = 0.0f;
  if (!_colliders.empty()) {
    smallest = 1e30f;
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
      btVector3 lo, hi;
      compound.getChildShape(i)->getAabb(btTransform::getIdentity(), lo, hi);
      const btVector3 half = (hi - lo) * 0.5f;
      smallest = std::min({smallest, half.x(), half.y(), half.z()});
    }
  }
  // The thinnest half extent over the children decides: 0.1 × 0.05 × 0.3 gives a threshold of 0.05
  // and a swept radius of 0.025. Without colliders the threshold stays 0, which turns continuous
  // collision off.
  _body->setCcdMotionThreshold(smallest);
  _body->setCcdSweptSphereRadius(0.5f * smallest);

  _body->setCollisionShape(_compound.get());
  ApplyMassProps();
  ApplyFactors();
  PlaceBody(objectPosition, objectRotation, true);
  _rebuild = false;
  // Joint frames are relative to the centre of mass, so they need the old offset to stay in place
  // on the object.
  if (_world && (oldComPosition != _comPosition || oldComRotation != _comRotation))
    _world->RebaseJointsOf(*this, oldComPosition, oldComRotation);
  if (wasInWorld) AddToWorld();
}

void Rigidbody::ApplyMassProps() {
  if (_isKinematic)
    _body->setMassProps(0.0f, btVector3(0, 0, 0));
  else
    _body->setMassProps(_mass, ToBt(_localInertia));
  // setMassProps changes only the local inverse inertia; the world tensor has to be refreshed
  // separately. Gravity follows because Bullet stores it as a force computed from the mass.
  _body->updateInertiaTensor();
  ApplyGravityFlag();
}

void Rigidbody::ApplyFactors() {
  using C = RigidbodyConstraints;
  const btVector3 linear(Frozen(_constraints, C::FreezePositionX) ? 0.0f : 1.0f,
                         Frozen(_constraints, C::FreezePositionY) ? 0.0f : 1.0f,
                         Frozen(_constraints, C::FreezePositionZ) ? 0.0f : 1.0f);
  const btVector3 angular(Frozen(_constraints, C::FreezeRotationX) ? 0.0f : 1.0f,
                          Frozen(_constraints, C::FreezeRotationY) ? 0.0f : 1.0f,
                          Frozen(_constraints, C::FreezeRotationZ) ? 0.0f : 1.0f);
  _body->setLinearFactor(linear);
  _body->setAngularFactor(angular);
  // The factors scale only later forces and impulses, so speed already present along a newly
  // frozen axis is removed here.
  _body->setLinearVelocity(_body->getLinearVelocity() * linear);
  _body->setAngularVelocity(_body->getAngularVelocity() * angular);
}

void Rigidbody::ApplyGravityFlag() {
  if (_useGravity && !_isKinematic) {
    // The flag tells Bullet whether the world may overwrite this body's gravity, so it is set
    // together with the value.
    _body->setFlags(_body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    _body->setGravity(ToBt(Physics::Gravity()));
  } else {
    _body->setFlags(_body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    _body->setGravity(btVector3(0, 0, 0));
  }
}

void Rigidbody::ApplyDamping(float dt) {
  if (dt == _dampingDt) return;
  _dampingDt = dt;
  _body->setDamping(BulletDamping(_drag, dt), BulletDamping(_angularDrag, dt));
}

void Rigidbody::AddToWorld() {
  if (_inWorld || !_world) return;
  // A body without colliders gets group and mask 0 and so meets nothing, placeholder ball
  // included. Otherwise the layer picks one bit: layer 5 gives 32.
  _group = _colliders.empty() ? 0 : static_cast<int>(1u << (GetSceneObject().Layer() & 31));
  const int mask = _colliders.empty() ? 0 : static_cast<int>(Physics::CollisionMask(GetSceneObject().Layer() & 31));
  _world->Dynamics().addRigidBody(_body.get(), _group, mask);
  _inWorld = true;
  // Forced after adding, because addRigidBody puts a body of zero mass to sleep and a kinematic
  // one must stay active.
  if (_isKinematic) {
    _body->forceActivationState(DISABLE_DEACTIVATION);
  } else {
    _body->forceActivationState(ACTIVE_TAG);
    _body->setDeactivationTime(0.0f);
  }
  // Adding may have replaced the body's gravity with the world's own, so it is set again.
  ApplyGravityFlag();
}

void Rigidbody::RemoveFromWorld() {
  if (!_inWorld) return;
  _world->Dynamics().removeRigidBody(_body.get());
  _inWorld = false;
}

void Rigidbody::PlaceBody(const glm::vec3& objectPosition, const glm::quat& objectRotation, bool resetInterpolation) {
  _placedAtTransform = false;  // the world's sync says so when it placed the body at its transform
  // Body pose = object pose × centre-of-mass offset. An unturned object at (0, 1, 0) with its
  // centre at (0, 0.5, 0) puts the body at (0, 1.5, 0).
  const btTransform t = ToBt(objectPosition, objectRotation) * ToBt(_comPosition, _comRotation);
  if (!_isKinematic) {
    _body->setCenterOfMassTransform(t);  // also turns the world inertia with the body
  } else {
    _body->setWorldTransform(t);
    // Bullet derives a kinematic body's velocity from the gap between these two transforms: left
    // unreset, a move of 0.1 in a 0.02 s step counts as 5 m/s, while a reset makes it a teleport.
    if (resetInterpolation) _body->setInterpolationWorldTransform(t);
  }
}

void Rigidbody::ObjectPoseFromBody(glm::vec3& position, glm::quat& rotation) const {
  // Undoes the product in PlaceBody, so the two must change together.
  const btTransform t = _body->getWorldTransform() * ToBt(_comPosition, _comRotation).inverse();
  position = ToGlm(t.getOrigin());
  rotation = glm::normalize(ToGlm(t.getRotation()));
}

void Rigidbody::AttachCollider(Collider* collider) {
  _colliders.push_back(collider);
  collider->_body = this;
  _rebuild = true;
}

void Rigidbody::DetachCollider(Collider* collider) {
  // The compound holds a plain pointer to the collider's shape, so it is taken out now and not at
  // the next rebuild, by which time the shape may be gone.
  if (_compound && collider->_shape) _compound->removeChildShape(collider->_shape.get());
  _colliders.erase(std::remove(_colliders.begin(), _colliders.end(), collider), _colliders.end());
  collider->_body = nullptr;
  _rebuild = true;
}

}  // namespace engine::physics
