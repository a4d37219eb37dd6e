#pragma once
// Registers the animation module's component kinds ("Animator", "ParticleSystem") so scene
// files can author them. Safe to call more than once.

namespace engine::data {
class ComponentRegistry;
}

namespace engine::anim {

void RegisterKinds(data::ComponentRegistry& registry);
// Same, with the process's registry.
void RegisterKinds();

}  // namespace engine::anim
