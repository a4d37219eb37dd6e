/*
 * Binds each rope component type to the name string under which the registry knows it, matching
 * the class's own KindName.
 */
#include "engine/rope/RegisterKinds.h"

#include "engine/data/Registry.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeAttachment.h"
#include "engine/rope/RopeCursor.h"

namespace engine::rope {

void RegisterKinds(data::ComponentRegistry& registry) {
  registry.Add<Rope>("Rope");
  registry.Add<RopeCursor>("RopeCursor");
  registry.Add<RopeAttachment>("RopeAttachment");
}

}  // namespace engine::rope
