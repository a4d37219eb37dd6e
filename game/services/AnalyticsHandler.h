#pragma once
// The analytics fan-out of a level scene: each report goes to every provider in order. At most
// one failure is reported between two other reports. A plain component on the system object;
// others receive it through an `In` field.

#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/data/Registry.h"
#include "game/services/IAnalytics.h"

namespace game::services {

class AnalyticsHandler : public engine::Component {
 public:
  // Holds one analytics-service provider.
  AnalyticsHandler();
  ~AnalyticsHandler() override;

  void LevelStart(int index);
  void LevelFinish(int index);
  void LevelFail(int index);
  void Restart(int index);
  // A design event (a hint shown, a level skipped), to every provider.
  void CustomEvent(const std::string& id);

  const std::vector<std::unique_ptr<IAnalytics>>& Providers() const { return _providers; }
  // Replaces the providers (a build that reports elsewhere too, or a test's recorder).
  void SetProviders(std::vector<std::unique_ptr<IAnalytics>> providers) { _providers = std::move(providers); }

  const char* KindName() const override { return "AnalyticsHandler"; }
  static void Describe(engine::data::Kind<AnalyticsHandler>&) {}

 private:
  std::vector<std::unique_ptr<IAnalytics>> _providers;
  bool _wasSentFail = false;
};

}  // namespace game::services
