/*
 * Fills the component registry with the service kinds, once the framework has registered its own,
 * and then offers two of them as injection sources.
 */
#include "game/services/RegisterKinds.h"

#include "engine/data/Registry.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/RegisterKinds.h"
#include "game/services/AdsSystem.h"
#include "game/services/AnalyticsHandler.h"
#include "game/services/MoneySystem.h"
#include "game/services/SettingsHandler.h"


namespace game::services {

void RegisterKinds() {
  framework::RegisterKinds();
  auto& registry = engine::data::ComponentRegistry::Instance();
  registry.Add<MoneySystem>("MoneySystem");
  registry.Add<AnalyticsHandler>("AnalyticsHandler");
  registry.Add<AdsSystem>("AdsSystem");
  // The base is named because SettingsHandler derives from InjectedMono, while the three kinds
  // above derive directly from Component.
  registry.Add<SettingsHandler, framework::InjectedMono>("SettingsHandler");

  // Plain services that injected components take through In fields.
  framework::RegisterInjectionSource<MoneySystem>();
  framework::RegisterInjectionSource<AnalyticsHandler>();
}

}  // namespace game::services
