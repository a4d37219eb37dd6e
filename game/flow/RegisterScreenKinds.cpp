/*
 * Enters the level screens' component types in the shared ComponentRegistry, each under a string
 * name. The progression, interface and animation registrations run first, then the kinds here are
 * added one by one. The second template argument names the base class of the kinds that derive
 * from InjectedMono.
 */
#include "game/flow/RegisterKinds.h"

#include "engine/anim/RegisterKinds.h"
#include "engine/data/Registry.h"
#include "engine/ui/RegisterKinds.h"
#include "game/flow/ClickTutoralUi.h"
#include "game/flow/FinishLevelHandler.h"
#include "game/flow/FinishView.h"
#include "game/flow/LevelRating.h"
#include "game/flow/LevelSelect.h"
#include "game/flow/LevelText.h"
#include "game/flow/MoneyText.h"
#include "game/flow/MoneyView.h"
#include "game/flow/PausedNotice.h"
#include "game/flow/StartMenu.h"
#include "game/flow/UiProgressView.h"
#include "game/flow/UiProgressViewBar.h"
#include "game/framework/InjectedMono.h"

namespace game::flow {

void RegisterScreenKinds() {
  // Brings in the framework's kinds, which the InjectedMono entries below build on.
  RegisterProgressionKinds();
  engine::ui::RegisterKinds();
  engine::anim::RegisterKinds();
  auto& registry = engine::data::ComponentRegistry::Instance();
  using framework::InjectedMono;
  registry.Add<StartMenu, InjectedMono>("StartMenu");
  registry.Add<LevelSelect, InjectedMono>("LevelSelect");
  registry.Add<FinishLevelHandler, InjectedMono>("FinishLevelHandler");
  registry.Add<FinishView, InjectedMono>("FinishView");
  registry.Add<LevelRating, InjectedMono>("LevelRating");
  registry.Add<PausedNotice, InjectedMono>("PausedNotice");
  registry.Add<LevelText, InjectedMono>("LevelText");
  registry.Add<MoneyText, InjectedMono>("MoneyText");
  registry.Add<MoneyView, InjectedMono>("MoneyView");
  registry.Add<ClickTutoralUi, InjectedMono>("ClickTutoralUi");
  // The two progress kinds derive straight from engine::Component, so they pass no base.
  registry.Add<UiProgressViewBar>("UiProgressViewBar");
  registry.Add<UiProgressView>("UiProgressView");
}

// One call covers both groups, since RegisterScreenKinds starts with RegisterProgressionKinds.
void RegisterKinds() { RegisterScreenKinds(); }

}  // namespace game::flow
