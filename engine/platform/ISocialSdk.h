#pragma once
// The social-network service with app events: start-up, app activation and event logging.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace engine::platform {

using AppEventValue = std::variant<int, float, std::string>;
using AppEventParameters = std::map<std::string, AppEventValue>;

struct SocialInitCallbacks {
  std::function<void()> onInitComplete;
  std::function<void(bool isGameShown)> onHideUnity;
  std::function<void(const std::string& authResponse)> onAuthResponse;
};

class ISocialSdk {
 public:
  virtual ~ISocialSdk() = default;
  virtual bool IsInitialized() = 0;
  virtual void Init(const SocialInitCallbacks& callbacks = {}) = 0;
  virtual void ActivateApp() = 0;
  // An app event with an optional value to sum and its parameters.
  virtual void LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                           const AppEventParameters& parameters) = 0;
};

}  // namespace engine::platform
