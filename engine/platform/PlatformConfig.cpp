#include "engine/platform/PlatformConfig.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/platform/SystemBrowser.h"
#include "engine/platform/UserDataFolder.h"

namespace engine::platform {
namespace {

std::string Checked(std::string token, const std::string& source) {
  if (token.empty() || PlatformConfig::IsValidAppToken(token)) return token;
  Log::Warning("The install-attribution app token from " + source +
               " is not 12 lowercase letters and digits; install attribution stays off");
  return {};
}

}  // namespace

bool PlatformConfig::IsValidAppToken(const std::string& token) {
  if (token.size() != 12) return false;
  for (char c : token) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::string PlatformConfig::AttributionAppToken() {
  if (const char* value = std::getenv(kTokenVariable)) {
    return Checked(value, std::string("the environment variable ") + kTokenVariable);
  }
  std::string path = UserDataFolder::File(kFile);
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    Log::Warning(path + ": not a JSON object; install attribution stays off");
    return {};
  }
  auto it = doc.find("attributionAppToken");
  if (it == doc.end()) return {};
  if (!it->is_string()) {
    Log::Warning(path + ":/attributionAppToken: expected a string; install attribution stays off");
    return {};
  }
  return Checked(it->get<std::string>(), path + ":/attributionAppToken");
}

std::string PlatformConfig::PrivacyPolicyUrl(const std::string& authored) {
  auto usable = [&authored](const std::string& url, const std::string& source) {
    if (SystemBrowser::IsWebAddress(url)) return url;
    Log::Warning("The privacy policy address from " + source + " is not an http or https address; the authored one is used");
    return authored;
  };
  if (const char* value = std::getenv(kPrivacyVariable); value != nullptr && *value != '\0')
    return usable(value, std::string("the environment variable ") + kPrivacyVariable);
  std::string path = UserDataFolder::File(kFile);
  if (path.empty()) return authored;
  std::ifstream in(path, std::ios::binary);
  if (!in) return authored;
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    Log::Warning(path + ": not a JSON object; the authored privacy policy address is used");
    return authored;
  }
  auto it = doc.find("privacyPolicyUrl");
  if (it == doc.end()) return authored;
  if (!it->is_string()) {
    Log::Warning(path + ":/privacyPolicyUrl: expected a string; the authored privacy policy address is used");
    return authored;
  }
  return usable(it->get<std::string>(), path + ":/privacyPolicyUrl");
}

}  // namespace engine::platform
