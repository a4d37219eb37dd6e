/*
 * Adds the animation component types to a given registry, or to the process-wide one through the
 * overload without arguments.
 */
#include "engine/anim/RegisterKinds.h"

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/data/Registry.h"

namespace engine::anim {

void RegisterKinds(data::ComponentRegistry& registry) {
  registry.Add<Animator>("Animator");
  registry.Add<ParticleSystem>("ParticleSystem");
}

void RegisterKinds() { RegisterKinds(data::ComponentRegistry::Instance()); }

}  // namespace engine::anim
