#pragma once
// CharacterJoint: a ball joint with limits for ragdoll limbs (a cone-twist joint). It holds its
// object's Rigidbody to `ConnectedBody` (or, with none set, to the point in the world where it
// was made) at `Anchor` (a point in the object's space). `Axis` is the twist axis and
// `SwingAxis` the first swing axis, both in the object's space; the limits are degrees:
// twist between LowTwistLimit and HighTwistLimit, swing up to Swing1Limit about SwingAxis and
// Swing2Limit about the third axis. The relative pose of the two bodies when the joint takes
// hold is its rest pose. The two bodies do not collide with each other unless EnableCollision.
// Destroying or disabling the joint frees the bodies at once.
//
// A joint whose limits all stay within kWeldLimit degrees (an attach point on a hand) is a weld:
// it holds the two bodies in their rest pose. A cone this narrow cannot be solved as a cone: the
// limit, hit from every side every step, keeps the bodies rattling and the ragdoll never rests.

#include <glm/glm.hpp>

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/data/Registry.h"

class btConeTwistConstraint;
class btGeneric6DofSpring2Constraint;
class btRigidBody;
class btTypedConstraint;

namespace engine::physics {

class PhysicsWorld;
class Rigidbody;

class CharacterJoint : public Component {
 public:
  // Limits (degrees) up to which a joint is built as a weld.
  static constexpr float kWeldLimit = 2.5f;

  CharacterJoint();
  ~CharacterJoint() override;

  Ref<Rigidbody> ConnectedBody() const { return _connectedBody; }
  void SetConnectedBody(Rigidbody* body);
  const glm::vec3& Anchor() const { return _anchor; }
  void SetAnchor(const glm::vec3& anchor);
  const glm::vec3& Axis() const { return _axis; }
  void SetAxis(const glm::vec3& axis);
  const glm::vec3& SwingAxis() const { return _swingAxis; }
  void SetSwingAxis(const glm::vec3& swingAxis);
  float LowTwistLimit() const { return _lowTwistLimit; }
  float HighTwistLimit() const { return _highTwistLimit; }
  void SetTwistLimits(float low, float high);
  float Swing1Limit() const { return _swing1Limit; }
  float Swing2Limit() const { return _swing2Limit; }
  void SetSwingLimits(float swing1, float swing2);
  bool EnableCollision() const { return _enableCollision; }
  void SetEnableCollision(bool enable);

  // The joint holds its bodies in the world now.
  bool IsHolding() const { return _constraint != nullptr; }
  // The limits are narrow enough for the joint to be a weld (see kWeldLimit).
  bool IsWeld() const;
  // The anchor in world space.
  glm::vec3 WorldAnchor() const;

  const char* KindName() const override { return "CharacterJoint"; }
  static void Describe(data::Kind<CharacterJoint>& k);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;

  // Makes, keeps or drops the constraint to match the bodies; called by the world's sync.
  void Sync();
  void Build(Rigidbody& own, Rigidbody* connected);
  void ApplyLimits();
  void Release();
  // Keeps the joint where it was on `body` after that body's centre-of-mass frame moved from
  // `oldCom` to `newCom` (both in its object's frame).
  void Rebase(const btRigidBody* body, const glm::vec3& oldPosition, const glm::quat& oldRotation,
              const glm::vec3& newPosition, const glm::quat& newRotation);
  bool Uses(const btRigidBody* body) const { return body && (_bodyA == body || _bodyB == body); }

  Ref<Rigidbody> _connectedBody;
  glm::vec3 _anchor{0.0f};
  glm::vec3 _axis{1.0f, 0.0f, 0.0f};
  glm::vec3 _swingAxis{0.0f, 1.0f, 0.0f};
  float _lowTwistLimit = -20.0f;
  float _highTwistLimit = 20.0f;
  float _swing1Limit = 45.0f;
  float _swing2Limit = 45.0f;
  bool _enableCollision = false;

  PhysicsWorld* _world = nullptr;
  std::unique_ptr<btTypedConstraint> _constraint;
  btConeTwistConstraint* _cone = nullptr;            // the constraint, when a cone-twist joint
  btGeneric6DofSpring2Constraint* _weld = nullptr;  // the constraint, when a weld
  btRigidBody* _bodyA = nullptr;
  btRigidBody* _bodyB = nullptr;
  Rigidbody* _builtOwn = nullptr;
  Rigidbody* _builtConnected = nullptr;
  bool _frameDirty = false;
  bool _limitsDirty = false;
  bool _warnedNoBody = false;
};

}  // namespace engine::physics
