/*
 * Binds each component type to the name scene data uses for it, in the registry shared by the
 * process.
 */
#include "game/util/RegisterKinds.h"

#include "engine/data/Registry.h"
#include "game/util/RoundMesh.h"
#include "game/util/RoundMeshV2.h"

namespace game::util {

void RegisterKinds() {
  auto& registry = engine::data::ComponentRegistry::Instance();
  registry.Add<RoundMesh>("RoundMesh");
  registry.Add<RoundMeshV2>("RoundMeshV2");
}

}  // namespace game::util
