/*
 * Records social-network calls as JSON lines, with one flag telling whether Init has run. Events
 * and activations that come before Init are still written, marked beforeInit; an early activation
 * also warns. Init finishes at once, so its completion callback runs before it returns.
 */
#include "engine/platform/JsonlSocialSdk.h"

#include "engine/core/Log.h"
#include "engine/platform/EventRecorder.h"

namespace engine::platform {

bool JsonlSocialSdk::IsInitialized() {
  EventRecorder::Append(kFile, {{"call", "is_initialized"}, {"result", _initialized}});
  return _initialized;
}

void JsonlSocialSdk::Init(const SocialInitCallbacks& callbacks) {
  EventRecorder::Append(kFile, {{"call", "init"},
                                {"onInitComplete", static_cast<bool>(callbacks.onInitComplete)},
                                {"onHideUnity", static_cast<bool>(callbacks.onHideUnity)},
                                {"onAuthResponse", static_cast<bool>(callbacks.onAuthResponse)}});
  // Set before the callback, so that calls made from inside it count as initialised. The other two
  // callbacks are neither called nor kept.
  _initialized = true;
  if (callbacks.onInitComplete) callbacks.onInitComplete();
}

void JsonlSocialSdk::ActivateApp() {
  nlohmann::json entry = {{"call", "activate_app"}};
  if (!_initialized) {
    Log::Warning("Social network: the app was activated before the service was initialised");
    entry["beforeInit"] = true;
  }
  EventRecorder::Append(kFile, std::move(entry));
}

void JsonlSocialSdk::LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                                 const AppEventParameters& parameters) {
  // An event without parameters thus logs {} and not null.
  nlohmann::json params = nlohmann::json::object();
  for (const auto& entry : parameters) {
    nlohmann::json& slot = params[entry.first];
    // The visit keeps the type: int 1 stays a number, "1" a string.
    std::visit([&slot](const auto& v) { slot = v; }, entry.second);
  }
  nlohmann::json entry = {{"call", "app_event"}, {"name", name}, {"parameters", std::move(params)}};
  if (valueToSum) entry["valueToSum"] = *valueToSum;
  if (!_initialized) entry["beforeInit"] = true;
  EventRecorder::Append(kFile, std::move(entry));
}

}  // namespace engine::platform
