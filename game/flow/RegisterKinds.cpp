/*
 * Registers the service kinds first, then adds the two progression kinds to the shared component
 * registry under the names their KindName returns.
 */
#include "game/flow/RegisterKinds.h"

#include "engine/data/Registry.h"
#include "game/flow/FirstScene.h"
#include "game/flow/SceneProgression.h"
#include "game/services/RegisterKinds.h"

namespace game::flow {

void RegisterProgressionKinds() {
  services::RegisterKinds();
  auto& registry = engine::data::ComponentRegistry::Instance();
  registry.Add<SceneProgression, framework::InjectedMono>("SceneProgression");
  registry.Add<FirstScene, framework::InjectedMono>("FirstScene");
}

}  // namespace game::flow
