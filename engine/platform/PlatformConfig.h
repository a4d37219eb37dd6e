#pragma once
// Build settings that come from configuration, never from code.
//
// The install-attribution app token is read, first match wins, from
//   1. the environment variable ROPEPOSE_ATTRIBUTION_TOKEN (set but empty switches it off);
//   2. "attributionAppToken" in platform.json in the user data folder.
// A token is 12 lowercase letters and digits. A malformed token or file is reported with a
// warning that names its source, never the token, and leaves the token empty (the attribution
// service then stays off).
//
// The privacy policy's address is read the same way, from ROPEPOSE_PRIVACY_URL, then
// "privacyPolicyUrl" in platform.json; without either (or when it is not an http or https
// address, which is warned about) the address authored in the settings panel is used.

#include <string>

namespace engine::platform {

class PlatformConfig {
 public:
  static constexpr const char* kTokenVariable = "ROPEPOSE_ATTRIBUTION_TOKEN";
  static constexpr const char* kPrivacyVariable = "ROPEPOSE_PRIVACY_URL";
  static constexpr const char* kFile = "platform.json";

  static std::string AttributionAppToken();
  static bool IsValidAppToken(const std::string& token);
  // The privacy policy's address; `authored` when the configuration gives none.
  static std::string PrivacyPolicyUrl(const std::string& authored);
};

}  // namespace engine::platform
