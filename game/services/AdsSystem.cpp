#include "game/services/AdsSystem.h"

#include "game/services/FakeAdsProvider.h"

namespace game::services {

void AdsSystem::Awake() {
  // Init is virtual, so the provider is made here rather than in the constructor.
  if (!_adsProvider) Init();
}

void AdsSystem::Init() {
  _adsProvider = std::make_unique<FakeAdsProvider>();
  _adsProvider->Init();
}

bool AdsSystem::IsAvailable() { return _adsProvider && _adsProvider->IsAvailable(); }

void AdsSystem::ShowAds(std::function<void(bool)> onFinish) {
  if (_current.IsRunning()) _current.Stop();
  _current = StartTask(ShowAdsRoutine(std::move(onFinish)));
}

engine::Task AdsSystem::ShowAdsRoutine(std::function<void(bool)> onFinish) {
  if (IsAvailable()) {
    _adsProvider->ShowAds([onFinish](bool shown) {
      if (onFinish) onFinish(shown);
    });
  } else if (onFinish) {
    onFinish(false);
  }
  co_return;
}

}  // namespace game::services
