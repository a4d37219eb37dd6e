/*
 * Adds the rope and IK component kinds to the one shared registry that ComponentRegistry::Instance
 * returns.
 */
#include "app/GameRun.h"

#include "engine/data/Registry.h"
#include "engine/ik/RegisterKinds.h"
#include "engine/rope/RegisterKinds.h"

namespace app {

void RegisterAllKinds() {
  auto& registry = engine::data::ComponentRegistry::Instance();
  engine::rope::RegisterKinds(registry);
  engine::ik::RegisterKinds(registry);
}

}  // namespace app
