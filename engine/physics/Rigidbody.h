#pragma once
// Rigidbody: puts its object under the physics simulation. A dynamic body is moved by the world
// (gravity, forces, contacts, joints) and writes its pose to its transform after every fixed
// step; a kinematic body takes its transform's pose before every step (or the pose given to
// MovePosition / MoveRotation) and pushes dynamic bodies without being pushed. Setting the
// transform of a dynamic body teleports it and keeps its velocity.
//
// Mass is spread over the body's colliders by volume; the centre of mass and the inertia follow
// from them (a body without colliders falls like a small ball and touches nothing).
// Drag and angular drag damp velocity by 1 / (1 + drag × dt) per step.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/data/Registry.h"

class btRigidBody;
class btCompoundShape;
class btCollisionShape;

namespace engine::physics {

class Collider;
class PhysicsWorld;

// Axes a body may not move along or turn about (world axes). Values as authored in scene files.
enum class RigidbodyConstraints : unsigned {
  None = 0,
  FreezePositionX = 2,
  FreezePositionY = 4,
  FreezePositionZ = 8,
  FreezeRotationX = 16,
  FreezeRotationY = 32,
  FreezeRotationZ = 64,
  FreezePosition = 14,
  FreezeRotation = 112,
  FreezeAll = 126,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool Any(RigidbodyConstraints c) { return static_cast<unsigned>(c) != 0; }

enum class ForceMode {
  Force,           // mass × distance / time², spread over the next step
  Acceleration,    // distance / time², whatever the mass, over the next step
  Impulse,         // mass × distance / time, at once
  VelocityChange,  // distance / time, whatever the mass, at once
};

class Rigidbody : public Component {
 public:
  static constexpr float kMinMass = 1e-7f;
  static constexpr float kMaxMass = 1e9f;

  Rigidbody();
  ~Rigidbody() override;

  float Mass() const { return _mass; }
  void SetMass(float mass);
  float Drag() const { return _drag; }
  void SetDrag(float drag);
  float AngularDrag() const { return _angularDrag; }
  void SetAngularDrag(float angularDrag);
  bool UseGravity() const { return _useGravity; }
  void SetUseGravity(bool useGravity);
  bool IsKinematic() const { return _isKinematic; }
  // Switching takes effect at once; a body that turns dynamic starts at rest.
  void SetIsKinematic(bool isKinematic);
  RigidbodyConstraints Constraints() const { return _constraints; }
  void SetConstraints(RigidbodyConstraints constraints);

  // Velocity of the centre of mass, and angular velocity (radians per second), in world space.
  glm::vec3 Velocity() const;
  void SetVelocity(const glm::vec3& velocity);
  glm::vec3 AngularVelocity() const;
  void SetAngularVelocity(const glm::vec3& angularVelocity);
  // Velocity of a world point carried by the body.
  glm::vec3 GetPointVelocity(const glm::vec3& worldPoint) const;

  void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode = ForceMode::Force);
  void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);

  // The body's pose (that of its object). Setting it moves body and transform at once.
  glm::vec3 Position() const;
  void SetPosition(const glm::vec3& position);
  glm::quat Rotation() const;
  void SetRotation(const glm::quat& rotation);
  // Kinematic bodies travel there during the next step (pushing what is in the way) and their
  // transform follows; a dynamic body is placed there.
  void MovePosition(const glm::vec3& position);
  void MoveRotation(const glm::quat& rotation);

  void Sleep();
  void WakeUp();
  bool IsSleeping() const;

  // World centre of mass (where the simulation has the body).
  glm::vec3 WorldCenterOfMass() const;
  // The centre of mass at the transform's pose now: for a kinematic body moved since the last
  // physics step (animated, parented to something animated), where it is before the step takes it.
  glm::vec3 PoseCenterOfMass() const;

  // ---- Coupling with our own solvers (rope particles), from a fixed-step system that runs
  // before the physics step. All values are at the body's centre of mass, in world space.
  // 1 / mass of a dynamic body in the world; 0 for a kinematic one (it only drags what it holds).
  float InverseMass() const;
  // Changes the body's momentum at once by `impulse` applied at `worldPoint` (also turning it).
  void ApplyImpulseAtPoint(const glm::vec3& impulse, const glm::vec3& worldPoint);
  // Moves the body by `delta` without changing its velocity. A partner solver's correction is
  // both: move by its position correction, add its impulse; the step that follows (semi-implicit
  // Euler) then ends where the partner put the body, with the partner's velocity (see
  // engine/rope/RopeSolver.h, BodyFeedback).
  void ApplyPositionCorrection(const glm::vec3& delta);

  const char* KindName() const override { return "Rigidbody"; }
  static void Describe(data::Kind<Rigidbody>& k);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  friend class CharacterJoint;

  bool Built() const { return _body != nullptr && _inWorld; }
  // Builds the world's view now when the body has not been simulated yet.
  void EnsureBuilt() const;
  void CreateBody();
  // Rebuilds the compound shape, centre of mass and inertia, keeping the object at this pose.
  void Rebuild(const glm::vec3& objectPosition, const glm::quat& objectRotation);
  void ApplyMassProps();
  void ApplyFactors();
  void ApplyGravityFlag();
  void ApplyDamping(float dt);
  void AddToWorld();
  void RemoveFromWorld();
  // Sets the Bullet body so that the object sits at this pose.
  void PlaceBody(const glm::vec3& objectPosition, const glm::quat& objectRotation, bool resetInterpolation);
  void ObjectPoseFromBody(glm::vec3& position, glm::quat& rotation) const;
  void AttachCollider(Collider* collider);
  void DetachCollider(Collider* collider);

  float _mass = 1.0f;
  float _drag = 0.0f;
  float _angularDrag = 0.05f;
  bool _useGravity = true;
  bool _isKinematic = false;
  RigidbodyConstraints _constraints = RigidbodyConstraints::None;

  // Simulation state, kept by the physics world.
  PhysicsWorld* _world = nullptr;
  std::unique_ptr<btRigidBody> _body;
  std::unique_ptr<btCompoundShape> _compound;
  std::unique_ptr<btCollisionShape> _placeholder;  // the shape of a body without colliders
  std::vector<Collider*> _colliders;
  bool _inWorld = false;
  bool _rebuild = true;
  glm::vec3 _localInertia{1.0f};
  glm::vec3 _comPosition{0.0f};  // centre-of-mass frame in the object's (unscaled) frame
  glm::quat _comRotation{1, 0, 0, 0};
  glm::vec3 _builtScale{0.0f};
  unsigned _syncedVersion = 0;
  // A kinematic body last placed at its transform's pose at this version (no move pending);
  // placing it again at the same version would set the same numbers.
  unsigned _placedVersion = 0;
  bool _placedAtTransform = false;
  // The transform version at which the lossy scale was last found as built.
  unsigned _scaleCheckedVersion = 0;
  bool _scaleChecked = false;
  int _depth = 0;
  int _group = 0;
  float _dampingDt = -1.0f;
  std::optional<glm::vec3> _movePosition;
  std::optional<glm::quat> _moveRotation;
};

}  // namespace engine::physics
