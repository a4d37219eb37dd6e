#pragma once
// An ad network behind the ads facade.

#include <functional>

namespace game::services {

class IAdsProvider {
 public:
  virtual ~IAdsProvider() = default;
  virtual void Init() = 0;
  virtual bool IsAvailable() = 0;
  // Shows an ad and calls onFinish with true when it completed, false otherwise.
  virtual void ShowAds(std::function<void(bool)> onFinish) = 0;
};

}  // namespace game::services
