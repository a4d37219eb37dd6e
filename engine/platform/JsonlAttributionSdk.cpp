/*
 * Records attribution calls as JSON lines and tracks whether the service has started. HostCreated
 * is expected first, as it stores the host that Start then looks for. Start decides whether the
 * call counts and writes one line with the outcome. Once set, the started flag is not cleared
 * again.
 */
#include "engine/platform/JsonlAttributionSdk.h"

#include "engine/core/Log.h"
#include "engine/platform/AttributionHost.h"
#include "engine/platform/EventRecorder.h"

namespace engine::platform {

// Any value other than Production reads as sandbox.
const char* AttributionEnvironmentName(AttributionEnvironment environment) {
  return environment == AttributionEnvironment::Production ? "production" : "sandbox";
}

const char* AttributionLogLevelName(AttributionLogLevel level) {
  switch (level) {
    case AttributionLogLevel::Verbose: return "verbose";
    case AttributionLogLevel::Debug: return "debug";
    case AttributionLogLevel::Info: return "info";
    case AttributionLogLevel::Warn: return "warn";
    case AttributionLogLevel::Error: return "error";
    case AttributionLogLevel::Assert: return "assert";
    case AttributionLogLevel::Suppress: return "suppress";
  }
  return "unknown";
}

void JsonlAttributionSdk::HostCreated(AttributionHost& host) {
  _host = Ref<AttributionHost>(&host);
  EventRecorder::Append(kFile, {{"call", "host_created"}, {"object", host.GetSceneObject().Name()}});
}

void JsonlAttributionSdk::Start(const AttributionConfig& config) {
  nlohmann::json entry = {{"call", "start"},
                          {"appTokenGiven", !config.appToken.empty()},
                          {"environment", AttributionEnvironmentName(config.environment)},
                          {"allowSuppressLogLevel", config.allowSuppressLogLevel},
                          {"logLevel", AttributionLogLevelName(config.logLevel)},
                          {"sendInBackground", config.sendInBackground},
                          {"host", static_cast<bool>(_host)}};
  // Tested before the token, so a repeated start is reported as such even with an empty token. A
  // start refused for its empty token leaves the flag unset, and a later one with a token goes
  // through.
  if (_started) {
    Log::Warning("Install attribution: already started; the second start is ignored");
    entry["ignored"] = true;
  } else if (config.appToken.empty()) {
    Log::Warning("Install attribution: started without an app token; it stays off");
    entry["ignored"] = true;
  } else {
    // A missing host only warns; the service still counts as started.
    if (!_host) Log::Warning("Install attribution: started without its host component");
    _started = true;
  }
  EventRecorder::Append(kFile, std::move(entry));
}

}  // namespace engine::platform
