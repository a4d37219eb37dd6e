#pragma once
// The shipped social-network service: every call becomes a line of social.jsonl, e.g.
//   {"call":"app_event","name":"level_start","valueToSum":1.0,"parameters":{"level":1},"frame":9}

#include "engine/platform/ISocialSdk.h"

namespace engine::platform {

class JsonlSocialSdk : public ISocialSdk {
 public:
  static constexpr const char* kFile = "social.jsonl";

  bool IsInitialized() override;
  void Init(const SocialInitCallbacks& callbacks = {}) override;
  void ActivateApp() override;
  void LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                   const AppEventParameters& parameters) override;

 private:
  bool _initialized = false;
};

}  // namespace engine::platform
