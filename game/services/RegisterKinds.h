#pragma once
// Registers the player services' component kinds (MoneySystem, AnalyticsHandler, AdsSystem,
// SettingsHandler) with their authored and injected fields, after the framework's kinds they
// build on. Safe to call more than once.

namespace game::services {

void RegisterKinds();

}  // namespace game::services
