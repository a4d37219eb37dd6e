#pragma once
// Registers the IK kit's component kinds ("FullBodyIK") with the component registry, so scene
// files can author them. Safe to call more than once.

namespace engine::data {
class ComponentRegistry;
}

namespace engine::ik {

void RegisterKinds(data::ComponentRegistry& registry);

}  // namespace engine::ik
