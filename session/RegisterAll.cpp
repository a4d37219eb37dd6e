/*
 * Calls the registration function of each engine and game module in turn, engine modules first, so
 * that a program has one call to make before it loads scenes whose components are named by kind.
 */
#include "session/RegisterAll.h"

#include "engine/anim/RegisterKinds.h"
#include "engine/data/Registry.h"
#include "engine/ik/RegisterKinds.h"
#include "engine/physics/RegisterKinds.h"
#include "engine/render/RegisterKinds.h"
#include "engine/rope/RegisterKinds.h"
#include "engine/ui/RegisterKinds.h"
#include "game/character/RegisterKinds.h"
#include "game/flow/RegisterKinds.h"
#include "game/framework/RegisterKinds.h"
#include "game/gameplay/RegisterConfigKinds.h"
#include "game/gameplay/RegisterKinds.h"
#include "game/level/RegisterKinds.h"
#include "game/services/RegisterKinds.h"
#include "game/util/RegisterKinds.h"

namespace session {

void RegisterAllKinds() {
  // This one reference is handed to the physics, rope, ik and anim modules; the calls after them
  // take no argument, so which registry they fill is settled inside them.
  auto& registry = engine::data::ComponentRegistry::Instance();
  engine::physics::RegisterKinds(registry);
  engine::rope::RegisterKinds(registry);
  engine::ik::RegisterKinds(registry);
  engine::anim::RegisterKinds(registry);
  engine::render::RegisterKinds();
  engine::ui::RegisterKinds();
  game::framework::RegisterKinds();
  game::gameplay::RegisterConfigKinds();
  game::gameplay::RegisterKinds();
  game::character::RegisterKinds();
  game::services::RegisterKinds();
  game::util::RegisterKinds();
  game::flow::RegisterKinds();
  game::level::RegisterKinds();
}

}  // namespace session
