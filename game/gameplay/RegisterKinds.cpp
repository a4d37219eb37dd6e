/*
 * Fills the shared component registry with the kinds that a rope-and-winch level is built from.
 * Control runs from the bottom layer up: the engine modules, then the framework, then the
 * configuration holder, and last the gameplay components, which mostly name the framework's
 * InjectedMono as their base.
 */
#include "game/gameplay/RegisterKinds.h"

#include "engine/anim/RegisterKinds.h"
#include "engine/data/Registry.h"
#include "engine/ik/RegisterKinds.h"
#include "engine/physics/RegisterKinds.h"
#include "engine/render/RegisterKinds.h"
#include "engine/rope/RegisterKinds.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/RegisterKinds.h"
#include "game/gameplay/ClickAnimation.h"
#include "game/gameplay/Counterweight.h"
#include "game/gameplay/DirectionPoint.h"
#include "game/gameplay/HandcuffHandler.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/KatushksSystem.h"
#include "game/gameplay/RegisterConfigKinds.h"
#include "game/gameplay/RopeBodyLink.h"
#include "game/gameplay/RopeHandler.h"
#include "game/gameplay/RopeHead.h"
#include "game/gameplay/RopeStrainColor.h"
#include "game/gameplay/SystemInput.h"
#include "game/gameplay/WinchLoop.h"

namespace game::gameplay {

void RegisterKinds() {
  auto& registry = engine::data::ComponentRegistry::Instance();
  engine::rope::RegisterKinds(registry);
  engine::ik::RegisterKinds(registry);
  engine::physics::RegisterKinds(registry);
  engine::anim::RegisterKinds(registry);
  engine::render::RegisterKinds();
  framework::RegisterKinds();
  // This registers the framework's kinds a second time, so the sequence relies on those calls
  // being idempotent.
  RegisterConfigKinds();

  using framework::InjectedMono;
  registry.Add<SystemInput, InjectedMono>("SystemInput");
  registry.Add<RopeHead, InjectedMono>("RopeHead");
  // For a class such as this one, the string equals what its KindName() returns; change both
  // together.
  registry.Add<KatushkaHandler, InjectedMono>("KatushkaHandler");
  registry.Add<KatushksSystem, InjectedMono>("KatushksSystem");
  registry.Add<RopeHandler, InjectedMono>("RopeHandler");
  registry.Add<RopeStrainColor, InjectedMono>("RopeStrainColor");
  registry.Add<HandcuffHandler, InjectedMono>("HandcuffHandler");
  registry.Add<ClickAnimation, InjectedMono>("ClickAnimation");
  registry.Add<DirectionPoint, InjectedMono>("DirectionPoint");
  // Added without InjectedMono as a base, unlike its neighbours: it answers to the rope solver
  // through the RopeBody interface.
  registry.Add<RopeBodyLink>("RopeBodyLink");
  registry.Add<WinchLoop, InjectedMono>("WinchLoop");
  registry.Add<Counterweight, InjectedMono>("Counterweight");
}

}  // namespace game::gameplay
