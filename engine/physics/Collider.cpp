/*
 * Ties a scene object's shape to its scene's physics world. Enabling registers the collider there,
 * and disabling or destroying takes it out again. Setters only mark the shape dirty and raise the
 * physics epoch; the Bullet shape is built later, when the world's sync calls UpdateShape.
 */
#include "engine/physics/Collider.h"
#include "engine/core/StructureVersion.h"

#include <btBulletDynamicsCommon.h>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics {

namespace {
bool SameScale(const glm::vec3& a, const glm::vec3& b) {
  const glm::vec3 d = glm::abs(a - b);
  // The tolerance grows with the scale, so float noise in a large scale causes no rebuild: at 1 it
  // is 2e-6, at 99 it is 1e-4.
  return d.x <= 1e-6f * (1.0f + std::abs(a.x)) && d.y <= 1e-6f * (1.0f + std::abs(a.y)) &&
         d.z <= 1e-6f * (1.0f + std::abs(a.z));
}
}  // namespace

void Collider::Describe(data::Kind<Collider>& k) {
  k.Field("Center", &Collider::_center);
  k.Field("IsTrigger", &Collider::_isTrigger);
}

Collider::Collider() = default;

Collider::~Collider() {
  if (_world) _world->Remove(this);
}

void Collider::Awake() {
  if (Engine* engine = Engine::Current()) PhysicsWorld::InstallSystem(*engine);
}

void Collider::OnEnable() {
  ++engine::detail::gPhysicsEpoch;
  if (Scene* scene = GetScene()) PhysicsWorld::Of(*scene).Add(this);
}

void Collider::OnDisable() {
  ++engine::detail::gPhysicsEpoch;
  if (_world) _world->Remove(this);
}

void Collider::SetCenter(const glm::vec3& center) {
  ++engine::detail::gPhysicsEpoch;
  if (center == _center) return;
  _center = center;
  MarkShapeDirty();
}

void Collider::SetIsTrigger(bool isTrigger) {
  ++engine::detail::gPhysicsEpoch;
  if (isTrigger == _isTrigger) return;
  _isTrigger = isTrigger;
  MarkShapeDirty();  // moves between the body's compound and an object of its own
}

Rigidbody* Collider::AttachedRigidbody() const {
  for (const SceneObject* o = &GetSceneObject(); o; o = o->Parent())
    if (Rigidbody* body = o->GetComponent<Rigidbody>(); body && body->IsActiveAndEnabled()) return body;
  return nullptr;
}

glm::vec3 Collider::WorldCenter() const { return GetTransform().TransformPoint(_center); }

int Collider::Layer() const { return GetSceneObject().Layer(); }

std::unique_ptr<btCollisionShape> Collider::UpdateShape(bool& changed) {
  const glm::vec3 scale = GetTransform().LossyScale();
  changed = _shapeDirty || !_shape || !SameScale(scale, _shapeScale);
  if (!changed) return nullptr;
  // The old shape must outlive this call, since a compound or world object may still point at it.
  // On the first build it is null while `changed` is true, so callers must test `changed`.
  std::unique_ptr<btCollisionShape> old = std::move(_shape);
  _shape = MakeShape(glm::abs(scale));
  _shape->setUserPointer(this);
  // Kept with its sign, though the shape gets absolute values, so mirroring from 1 to -1 still
  // rebuilds.
  _shapeScale = scale;
  _shapeDirty = false;
  return old;
}

}  // namespace engine::physics
