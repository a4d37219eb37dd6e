#pragma once
// Registers the physics component kinds ("BoxCollider", "SphereCollider", "CapsuleCollider",
// "Rigidbody", "CharacterJoint") with the component registry, so scene files can author them.
// Safe to call more than once.

namespace engine::data {
class ComponentRegistry;
}

namespace engine::physics {

void RegisterKinds();
void RegisterKinds(data::ComponentRegistry& registry);

}  // namespace engine::physics
