/*
 * Adds FullBodyIK to the given registry under its authored name.
 */
#include "engine/ik/RegisterKinds.h"

#include "engine/data/Registry.h"
#include "engine/ik/FullBodyIK.h"

namespace engine::ik {

void RegisterKinds(data::ComponentRegistry& registry) { registry.Add<FullBodyIK>("FullBodyIK"); }

}  // namespace engine::ik
