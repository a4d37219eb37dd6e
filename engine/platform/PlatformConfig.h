#pragma once
// Build settings that come from configuration, never from code.
//
// The install-attribution app token is read, first match wins, from
//   1. the environment variable ROPEPOSE_ATTRIBUTION_TOKEN (set but empty switches it off);
//   2. "attributionAppToken" in platform.json in the user data folder.
// A token is 12 lowercase letters and digits. A malformed token or file is reported with a
// warning that names its source, never the token, and leaves the token empty (the attribution
// service then stays off).

#include <string>

namespace engine::platform {

class PlatformConfig {
 public:
  static constexpr const char* kTokenVariable = "ROPEPOSE_ATTRIBUTION_TOKEN";
  static constexpr const char* kFile = "platform.json";

  static std::string AttributionAppToken();
  static bool IsValidAppToken(const std::string& token);
};

}  // namespace engine::platform
