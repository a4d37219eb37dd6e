#pragma once
// The one place through which game code shows an advertisement and learns whether it
// completed. The provider is shared by every AdsSystem of the run; the first one creates it.
// A build with a real ad network derives from AdsSystem and overrides Init.

#include <functional>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/services/IAdsProvider.h"

namespace game::services {

class AdsSystem : public engine::Component {
 public:
  bool IsAvailable();
  void ShowAds(std::function<void(bool)> onFinish);

  // The run's provider, or nullptr before the first AdsSystem came alive.
  static IAdsProvider* Provider() { return _adsProvider.get(); }
  // Ends the run's provider, as at the start of a run (tests and tools that play several runs).
  static void ResetRun() { _adsProvider.reset(); }

  const char* KindName() const override { return "AdsSystem"; }
  static void Describe(engine::data::Kind<AdsSystem>&) {}

 protected:
  void Awake() override;
  // Creates and prepares the provider.
  virtual void Init();
  static void SetProvider(std::unique_ptr<IAdsProvider> provider) { _adsProvider = std::move(provider); }

 private:
  engine::Task ShowAdsRoutine(std::function<void(bool)> onFinish);

  static inline std::unique_ptr<IAdsProvider> _adsProvider;
  engine::TaskHandle _current;
};

}  // namespace game::services
