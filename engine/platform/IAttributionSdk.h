#pragma once
// The install-attribution service. It is configured once and started with a host component on
// a scene object of its own.

#include <string>

namespace engine::platform {

enum class AttributionEnvironment { Sandbox, Production };
enum class AttributionLogLevel { Verbose, Debug, Info, Warn, Error, Assert, Suppress };

const char* AttributionEnvironmentName(AttributionEnvironment environment);
const char* AttributionLogLevelName(AttributionLogLevel level);

struct AttributionConfig {
  AttributionConfig(std::string appToken, AttributionEnvironment environment, bool allowSuppressLogLevel)
      : appToken(std::move(appToken)), environment(environment), allowSuppressLogLevel(allowSuppressLogLevel) {}

  std::string appToken;  // a secret of the build: never logged
  AttributionEnvironment environment;
  bool allowSuppressLogLevel;
  AttributionLogLevel logLevel = AttributionLogLevel::Info;
  bool sendInBackground = false;
};

class AttributionHost;

class IAttributionSdk {
 public:
  virtual ~IAttributionSdk() = default;
  // Called by the host component when it comes alive.
  virtual void HostCreated(AttributionHost& host) = 0;
  virtual void Start(const AttributionConfig& config) = 0;
  virtual bool IsStarted() const = 0;
};

}  // namespace engine::platform
