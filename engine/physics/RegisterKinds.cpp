/*
 * Enters the collider, body and joint types into a component registry by name; the overload
 * without arguments passes the shared instance to the other.
 */
#include "engine/physics/RegisterKinds.h"

#include "engine/data/Registry.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace engine::physics {

void RegisterKinds(data::ComponentRegistry& registry) {
  // Registered ahead of the three shapes below, which each name Collider as their second type
  // argument.
  registry.Add<Collider>("Collider");
  registry.Add<BoxCollider, Collider>("BoxCollider");
  registry.Add<SphereCollider, Collider>("SphereCollider");
  registry.Add<CapsuleCollider, Collider>("CapsuleCollider");
  registry.Add<Rigidbody>("Rigidbody");
  registry.Add<CharacterJoint>("CharacterJoint");
}

void RegisterKinds() { RegisterKinds(data::ComponentRegistry::Instance()); }

}  // namespace engine::physics
