/*
 * Keeps a Bullet constraint in step with the joint's settings and the bodies it links. The setters
 * only store values and raise flags; Sync later reads them and builds, adjusts, keeps or releases
 * the constraint. Build takes the bodies' current poses as the rest pose, so whatever raises the
 * frame flag also resets that pose, while a limits change alone does not. While a constraint
 * exists, exactly one of the cone and weld pointers refers to it, and the world pointer must stay
 * set until Release has run.
 */
#include "engine/physics/CharacterJoint.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/BulletMath.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics {

namespace {
// Hard limits (Bullet's softness 1): softer ones let limbs pressed on the ground jitter.
constexpr float kSoftness = 1.0f;
constexpr float kBiasFactor = 0.3f;
constexpr float kRelaxation = 1.0f;
constexpr float kJointDamping = 0.05f;
}  // namespace

void CharacterJoint::Describe(data::Kind<CharacterJoint>& k) {
  k.Field("ConnectedBody", &CharacterJoint::_connectedBody);
  k.Field("Anchor", &CharacterJoint::_anchor);
  k.Field("Axis", &CharacterJoint::_axis);
  k.Field("SwingAxis", &CharacterJoint::_swingAxis);
  k.Field("LowTwistLimit", &CharacterJoint::_lowTwistLimit).Range(-180.0f, 180.0f);
  k.Field("HighTwistLimit", &CharacterJoint::_highTwistLimit).Range(-180.0f, 180.0f);
  k.Field("Swing1Limit", &CharacterJoint::_swing1Limit).Range(0.0f, 180.0f);
  k.Field("Swing2Limit", &CharacterJoint::_swing2Limit).Range(0.0f, 180.0f);
  k.Field("EnableCollision", &CharacterJoint::_enableCollision);
}

CharacterJoint::CharacterJoint() = default;

CharacterJoint::~CharacterJoint() {
  if (_world) _world->Remove(this);
}

void CharacterJoint::Awake() {
  if (Engine* engine = Engine::Current()) PhysicsWorld::InstallSystem(*engine);
}

void CharacterJoint::OnEnable() {
  // Enabling only joins the world; the constraint itself is made in Sync, once the bodies it needs
  // are built.
  if (Scene* scene = GetScene()) PhysicsWorld::Of(*scene).Add(this);
}

void CharacterJoint::OnDisable() {
  if (_world) _world->Remove(this);
}

void CharacterJoint::SetConnectedBody(Rigidbody* body) {
  // The old constraint stays in place until the next Sync, which rebuilds it around the poses the
  // bodies have then.
  _connectedBody = body;
  _frameDirty = true;
}
void CharacterJoint::SetAnchor(const glm::vec3& anchor) {
  _anchor = anchor;
  _frameDirty = true;
}
void CharacterJoint::SetAxis(const glm::vec3& axis) {
  _axis = axis;
  _frameDirty = true;
}
void CharacterJoint::SetSwingAxis(const glm::vec3& swingAxis) {
  _swingAxis = swingAxis;
  _frameDirty = true;
}
// Widening -20..20 to -30..30 keeps the sum at 0, so the constraint stays and only its limits are
// set again. Going to -10..30 changes the sum and forces a rebuild.
void CharacterJoint::SetTwistLimits(float low, float high) {
  const bool weld = IsWeld();
  // The middle of the twist range is built into the joint's frame.
  if ((low + high) != (_lowTwistLimit + _highTwistLimit)) _frameDirty = true;
  _lowTwistLimit = low;
  _highTwistLimit = high;
  _limitsDirty = true;
  if (IsWeld() != weld) _frameDirty = true;  // a weld and a cone are different constraints
}
void CharacterJoint::SetSwingLimits(float swing1, float swing2) {
  const bool weld = IsWeld();
  _swing1Limit = swing1;
  _swing2Limit = swing2;
  _limitsDirty = true;
  if (IsWeld() != weld) _frameDirty = true;
}

bool CharacterJoint::IsWeld() const {
  // Twist is measured as a full span, so the bound is 5 degrees: -2.5..2.5 qualifies, and so does
  // 10..15. The limits may come in either order.
  return std::abs(_highTwistLimit - _lowTwistLimit) <= 2.0f * kWeldLimit && _swing1Limit <= kWeldLimit &&
         _swing2Limit <= kWeldLimit;
}
void CharacterJoint::SetEnableCollision(bool enable) {
  if (enable == _enableCollision) return;
  _enableCollision = enable;
  // Bullet takes the collision choice when the constraint is added to the world, so changing it
  // needs a rebuild.
  _frameDirty = true;
}

glm::vec3 CharacterJoint::WorldAnchor() const { return GetTransform().TransformPoint(_anchor); }

void CharacterJoint::Sync() {
  Rigidbody* own = GetSceneObject().GetComponent<Rigidbody>();
  // A body that is not in this joint's world counts as absent, because a constraint can only link
  // bodies of one world.
  if (own && own->_world != _world) own = nullptr;
  // A joint authored without a connected body holds its body to the world; one whose connected
  // body was destroyed holds nothing.
  const bool toWorld = _connectedBody.Raw() == nullptr;
  Rigidbody* connected = _connectedBody.Get();
  if (connected && connected->_world != _world) connected = nullptr;

  if (!own && !_warnedNoBody) {
    Log::Warning("CharacterJoint on \"" + GetSceneObject().Path() +
                 "\": the object has no enabled Rigidbody; the joint holds nothing until it has one");
    // The flag is shared with the warning below and is not reset here, so a joint logs at most one
    // of the two.
    _warnedNoBody = true;
  }
  if (own && connected == own) {
    if (!_warnedNoBody)
      Log::Warning("CharacterJoint on \"" + GetSceneObject().Path() + "\" is connected to its own body; it holds nothing");
    _warnedNoBody = true;
    connected = nullptr;
    own = nullptr;
  }
  const bool ready = own && own->Built() && (toWorld || (connected && connected->Built()));
  if (!ready) {
    Release();
    return;
  }
  // Release goes first because Build overwrites the pointers through which the old constraint is
  // removed.
  if (_constraint && (_builtOwn != own || _builtConnected != connected || _frameDirty)) Release();
  if (!_constraint) Build(*own, connected);
  // Build applies the limits and clears this flag itself, so this serves a constraint that was
  // kept.
  if (_limitsDirty) ApplyLimits();
  // Between two kinematic bodies there is nothing to solve.
  const bool anyDynamic = !own->IsKinematic() || (connected && !connected->IsKinematic());
  if (_constraint->isEnabled() != anyDynamic) _constraint->setEnabled(anyDynamic);
}

void CharacterJoint::Build(Rigidbody& own, Rigidbody* connected) {
  btRigidBody* a = own._body.get();
  // Without a connected body, Bullet's shared fixed body stands in for the world.
  btRigidBody* b = connected ? connected->_body.get() : &btTypedConstraint::getFixedBody();
  const Transform& t = GetTransform();
  const glm::quat rotation = t.Rotation();

  // Makes x and y perpendicular unit vectors from whatever was authored. A twist axis without
  // length falls back to the object's own x axis. The swing axis loses its part along x; if
  // nothing is left, a world axis not close to x supplies a perpendicular instead.
  glm::vec3 x = rotation * _axis;
  x = glm::length(x) > 1e-6f ? glm::normalize(x) : rotation * glm::vec3(1, 0, 0);
  glm::vec3 y = rotation * _swingAxis;
  y -= glm::dot(y, x) * x;
  if (glm::length(y) < 1e-6f) y = glm::cross(x, std::abs(x.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0));
  y = glm::normalize(y);
  const float low = std::min(_lowTwistLimit, _highTwistLimit);
  const float high = std::max(_lowTwistLimit, _highTwistLimit);
  const glm::quat twist = glm::angleAxis(glm::radians(0.5f * (low + high)), x);
  y = twist * y;
  const glm::vec3 z = glm::cross(x, y);

  // Bullet's matrix constructor reads row by row, so x, y and z end up as the columns.
  const btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
  const btTransform frame(basis, ToBt(t.TransformPoint(_anchor)));
  // The same world frame is expressed in each body's own space, so the two frames coincide at this
  // moment and the current relative pose becomes the rest pose.
  const btTransform frameA = a->getWorldTransform().inverse() * frame;
  const btTransform frameB = b->getWorldTransform().inverse() * frame;
  if (IsWeld()) {
    auto weld = std::make_unique<btGeneric6DofSpring2Constraint>(*a, *b, frameA, frameB);
    // Axes 0 to 2 are linear and 3 to 5 angular; equal lower and upper limits lock an axis.
    for (int axis = 0; axis < 6; ++axis) weld->setLimit(axis, 0.0f, 0.0f);
    _weld = weld.get();
    _constraint = std::move(weld);
  } else {
    auto cone = std::make_unique<btConeTwistConstraint>(*a, *b, frameA, frameB);
    cone->setDamping(kJointDamping);
    _cone = cone.get();
    _constraint = std::move(cone);
  }
  // Must come after the cone pointer is set, since ApplyLimits returns early without it.
  ApplyLimits();
  _world->Dynamics().addConstraint(_constraint.get(), !_enableCollision);
  _bodyA = a;
  // Stays null for a joint to the world, so the shared fixed body is neither woken nor matched in
  // Uses or Rebase.
  _bodyB = connected ? b : nullptr;
  _builtOwn = &own;
  _builtConnected = connected;
  _frameDirty = false;
  a->activate(true);
  if (_bodyB) _bodyB->activate(true);
}

void CharacterJoint::ApplyLimits() {
  _limitsDirty = false;
  if (!_cone) return;  // a weld has no range
  // Sorting allows swapped limits. Bullet takes half the span, so -10..30 is passed as 20 degrees.
  const float low = std::min(_lowTwistLimit, _highTwistLimit);
  const float high = std::max(_lowTwistLimit, _highTwistLimit);
  // Bullet swings about the frame's z (span 1) and y (span 2); our first swing is about y.
  _cone->setLimit(glm::radians(std::clamp(_swing2Limit, 0.0f, 180.0f)),
                  glm::radians(std::clamp(_swing1Limit, 0.0f, 180.0f)), glm::radians(0.5f * (high - low)), kSoftness,
                  kBiasFactor, kRelaxation);
}

void CharacterJoint::Rebase(const btRigidBody* body, const glm::vec3& oldPosition, const glm::quat& oldRotation,
                            const glm::vec3& newPosition, const glm::quat& newRotation) {
  if (!_constraint) return;
  // Maps coordinates in the body's old frame to its new one, which leaves the joint's place in the
  // object unchanged. If the frame moves up by 0.1 without turning, a joint at y = 0.5 on that
  // body is now at 0.4. Only the side that belongs to the moved body is shifted.
  const btTransform shift = ToBt(newPosition, newRotation).inverse() * ToBt(oldPosition, oldRotation);
  btTransform frameA = _cone ? _cone->getAFrame() : _weld->getFrameOffsetA();
  btTransform frameB = _cone ? _cone->getBFrame() : _weld->getFrameOffsetB();
  if (body == _bodyA) frameA = shift * frameA;
  if (body == _bodyB) frameB = shift * frameB;
  if (_cone)
    _cone->setFrames(frameA, frameB);
  else
    _weld->setFrames(frameA, frameB);
}

void CharacterJoint::Release() {
  if (_constraint) {
    // The Bullet world holds a plain pointer, so the constraint has to leave it before being
    // destroyed.
    _world->Dynamics().removeConstraint(_constraint.get());
    _constraint.reset();
    _cone = nullptr;
    _weld = nullptr;
    // A freed limb starts moving at once, even from rest.
    if (_bodyA) _bodyA->activate(true);
    if (_bodyB) _bodyB->activate(true);
  }
  // Cleared even when there was no constraint, so Uses matches no body after a release.
  _bodyA = nullptr;
  _bodyB = nullptr;
  _builtOwn = nullptr;
  _builtConnected = nullptr;
}

}  // namespace engine::physics
