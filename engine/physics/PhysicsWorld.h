#pragma once
// PhysicsWorld: the Bullet world of one scene, kept as the scene's extra state and gone with it.
// Colliders, bodies and joints register themselves while enabled; the world builds its Bullet
// objects from them lazily (Sync), so components may be added, reparented, resized or switched
// between frames in any order. One engine system ("physics", fixed step order 200, after the
// rope solver at 100) steps the worlds of all loaded scenes once per fixed step:
//
//   Sync       drop destroyed parts; attach every collider to its nearest body or make it
//              static; rebuild compound shapes and mass properties that changed; kinematic
//              bodies and static colliders take their transforms' poses; a dynamic body whose
//              transform was set by hand is teleported there; joints take hold or let go
//   step       one Bullet step of the fixed time step (gravity, contacts, joints, sleeping)
//   write back dynamic bodies write their poses to their transforms, parents before children
//
// Tuned for ragdolls: 20 solver iterations with split impulses, continuous collision for bodies
// that move more than their own half size in a step, and low sleeping thresholds so that a
// settled body rests while a slowly swinging one does not freeze.

#include <glm/glm.hpp>

#include <memory>
#include <vector>

class btDiscreteDynamicsWorld;
class btCollisionObject;

namespace engine {
class Engine;
class Scene;
}  // namespace engine

namespace engine::physics {

class Collider;
class Rigidbody;
class CharacterJoint;

class PhysicsWorld {
 public:
  static constexpr int kFixedStepOrder = 200;
  static constexpr const char* kSystemName = "physics";
  static constexpr const char* kBuildName = "physics build";
  static constexpr int kSolverIterations = 20;
  static constexpr float kLinearSleepThreshold = 0.08f;   // m/s
  static constexpr float kAngularSleepThreshold = 0.12f;  // rad/s

  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  static PhysicsWorld& Of(Scene& scene);
  // Installs the physics step in the engine once; later calls do nothing.
  static void InstallSystem(Engine& engine);

  // One fixed step: sync, simulate `dt` seconds, write back.
  void Step(float dt);
  // Steps taken so far, and whether the world's gravity is this one (for queries' caches).
  unsigned long long StepCount() const { return _stepCount; }
  bool GravityIs(const glm::vec3& g) const { return _gravity == g; }
  // Brings the Bullet world up to date with the scene (queries and the rope step call it).
  void Sync();
  // Whether nothing the world mirrors changed since the last Sync (no transform moved, no body,
  // collider or layer table changed, no object added or removed, no step taken).
  bool SyncedUpToDate() const;

  int BodyCount() const { return static_cast<int>(_bodies.size()); }
  int ColliderCount() const { return static_cast<int>(_colliders.size()); }
  // Joints holding their bodies now.
  int ActiveJointCount() const;

  // The Bullet world itself, for queries inside the physics module.
  btDiscreteDynamicsWorld& Dynamics();

 private:
  friend class Collider;
  friend class Rigidbody;
  friend class CharacterJoint;

  struct Impl;

  void Add(Collider* collider);
  void Remove(Collider* collider);
  void Add(Rigidbody* body);
  void Remove(Rigidbody* body);
  void Add(CharacterJoint* joint);
  void Remove(CharacterJoint* joint);

  void DropDestroyed();
  void SyncColliders();
  void SyncStaticObject(Collider& collider);
  void SyncBodies();
  void SyncJoints();
  void WriteBack();
  void ReleaseJointsOf(Rigidbody& body);
  // A body's centre of mass moved within it: its joints keep their places on it.
  void RebaseJointsOf(Rigidbody& body, const glm::vec3& oldPosition, const glm::quat& oldRotation);
  // Wakes the bodies touching an object that was moved by hand.
  void WakeTouching(btCollisionObject& object);
  void SortBodies();

  std::unique_ptr<Impl> _impl;
  std::vector<Collider*> _colliders;
  std::vector<Rigidbody*> _bodies;  // parents before children once sorted
  std::vector<CharacterJoint*> _joints;
  unsigned _tableVersion = ~0u;
  // The scene shape and physics changes the colliders' owners and the bodies' order were last
  // worked out for; while both stay, they stand.
  unsigned long long _ownersStructure = ~0ull;
  unsigned long long _ownersPhysics = ~0ull;
  unsigned long long _sortedStructure = ~0ull;
  unsigned long long _sortedPhysics = ~0ull;
  size_t _sortedCount = 0;
  glm::vec3 _gravity{0.0f};
  unsigned long long _stepCount = 0;
  bool _syncing = false;
  // What the last Sync saw.
  struct SyncedAt {
    unsigned long long transforms = ~0ull, physics = ~0ull, structure = ~0ull, steps = ~0ull;
    unsigned table = ~0u;
  } _syncedAt;
};

}  // namespace engine::physics
