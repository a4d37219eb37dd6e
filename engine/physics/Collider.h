#pragma once
// Collider: the shape of a scene object for the physics world. A collider moves with the nearest
// enabled Rigidbody on its object or above it (several colliders of one body make one compound
// body); without one it is static and follows its transform when something moves it. Triggers
// never push anything: they are found by queries that ask for them. A collider's queries use its
// own object's layer; contacts between bodies use the layer of the body's object.

#include <glm/glm.hpp>

#include <memory>

#include "engine/core/Component.h"
#include "engine/data/Registry.h"
#include "engine/physics/Bounds.h"

class btCollisionShape;
class btCollisionObject;

namespace engine::physics {

class PhysicsWorld;
class Rigidbody;

class Collider : public Component {
 public:
  Collider();
  ~Collider() override;

  const glm::vec3& Center() const { return _center; }
  void SetCenter(const glm::vec3& center);
  bool IsTrigger() const { return _isTrigger; }
  void SetIsTrigger(bool isTrigger);

  // The body that moves this collider: the nearest enabled Rigidbody on this object or an
  // ancestor; nullptr for a static collider (and for a trigger without one).
  Rigidbody* AttachedRigidbody() const;
  // The collider's box in world space at its transform's current pose.
  virtual Bounds GetBounds() const = 0;
  // The collider's centre in world space.
  glm::vec3 WorldCenter() const;
  // The layer queries test this collider on (its object's layer).
  int Layer() const;

  static void Describe(data::Kind<Collider>& k);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // Builds the shape at this lossy scale, centred on the collider's centre, in its object's axes.
  virtual std::unique_ptr<btCollisionShape> MakeShape(const glm::vec3& scale) const = 0;
  // Volume at this lossy scale; bodies spread their mass over their colliders by volume.
  virtual float Volume(const glm::vec3& scale) const = 0;
  // Called by setters of shape fields.
  void MarkShapeDirty() { _shapeDirty = true; }

 private:
  friend class PhysicsWorld;
  friend class Rigidbody;

  // Rebuilds the shape when a field or the lossy scale changed. Returns the replaced shape (the
  // caller takes it out of the world before it goes); `changed` tells whether it did.
  std::unique_ptr<btCollisionShape> UpdateShape(bool& changed);

  glm::vec3 _center{0.0f};
  bool _isTrigger = false;

  // Simulation state, kept by the physics world.
  PhysicsWorld* _world = nullptr;
  std::unique_ptr<btCollisionShape> _shape;
  glm::vec3 _shapeScale{0.0f};
  bool _shapeDirty = true;
  Rigidbody* _body = nullptr;                  // the body whose compound holds _shape
  std::unique_ptr<btCollisionObject> _object;  // own world object while static or a trigger
  unsigned _syncedVersion = 0;
  glm::vec3 _bodyLocalPosition{0.0f};  // this object's pose in its body's object, as last built
  glm::quat _bodyLocalRotation{1, 0, 0, 0};
  // The versions of this transform and of its body's at which its pose in the body was last found
  // unchanged: with both the same again, the same numbers give the same answer.
  unsigned _bodyLocalVersion = 0;
  unsigned _bodyLocalBodyVersion = 0;
  bool _bodyLocalChecked = false;
};

}  // namespace engine::physics
