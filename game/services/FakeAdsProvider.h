#pragma once
// The stand-in ad network: every ad is available and reported as shown at once.

#include "game/services/IAdsProvider.h"

namespace game::services {

class FakeAdsProvider : public IAdsProvider {
 public:
  void Init() override {}
  bool IsAvailable() override { return true; }
  void ShowAds(std::function<void(bool)> onFinish) override {
    if (onFinish) onFinish(true);
  }
};

}  // namespace game::services
