/*
 * Looks up the attribution token and the privacy policy address, each from an environment variable
 * first and then from platform.json. Both lookups share one file reader but differ in their
 * fallback: a bad token becomes an empty string, a bad address becomes the authored one. Nothing
 * is cached, so a repeated call reads its source again and can repeat its warning.
 */
#include "engine/platform/PlatformConfig.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/platform/SystemBrowser.h"
#include "engine/platform/UserDataFolder.h"

namespace engine::platform {
namespace {

// An empty token passes without a warning, because that is how attribution is switched off. The
// message must carry only the source, never the token.
std::string Checked(std::string token, const std::string& source) {
  if (token.empty() || PlatformConfig::IsValidAppToken(token)) return token;
  Log::Warning("The install-attribution app token from " + source +
               " is not 12 lowercase letters and digits; install attribution stays off");
  return {};
}

// Reads platform.json from the user data folder: false when there is none, or (with a warning
// that ends with `consequence`) when it is too large, not JSON or not an object.
bool ReadConfigFile(nlohmann::json& doc, std::string& file, const std::string& consequence) {
  std::string path = UserDataFolder::File(PlatformConfig::kFile);
  if (path.empty()) return false;
  // With an error code, exists does not throw on a failed check; it returns false, which counts as
  // no file.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;
  file = Log::Escape(path, 500);
  // The position starts at the root so that a read failure, which happens before any parsing,
  // still prints one.
  std::string text, reason, where = "/";
  if (!ReadFileLimited(path, FileLimits::kConfig, text, reason) ||
      !ParseJsonLimited(text, doc, reason, kMaxJsonDepth, &where)) {
    Log::Warning(file + ":" + where + ": " + reason + "; " + consequence);
    return false;
  }
  if (!doc.is_object()) {
    Log::Warning(file + ":/: not a JSON object; " + consequence);
    return false;
  }
  return true;
}

}  // namespace

bool PlatformConfig::IsValidAppToken(const std::string& token) {
  if (token.size() != 12) return false;
  for (char c : token) {
    // Explicit ranges keep the test independent of the locale: "ab12cd34ef56" passes,
    // "Ab12cd34ef56" fails at its first character.
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::string PlatformConfig::AttributionAppToken() {
  // A variable that is set ends the search, even when empty or malformed; the file's token is then
  // not consulted.
  if (const char* value = std::getenv(kTokenVariable)) {
    return Checked(value, std::string("the environment variable ") + kTokenVariable);
  }
  nlohmann::json doc;
  std::string file;
  if (!ReadConfigFile(doc, file, "install attribution stays off")) return {};
  auto it = doc.find("attributionAppToken");
  if (it == doc.end()) return {};
  if (!it->is_string()) {
    Log::Warning(file + ":/attributionAppToken: expected a string; install attribution stays off");
    return {};
  }
  return Checked(it->get<std::string>(), file + ":/attributionAppToken");
}

std::string PlatformConfig::PrivacyPolicyUrl(const std::string& authored) {
  auto usable = [&authored](const std::string& url, const std::string& source) {
    if (SystemBrowser::IsWebAddress(url)) return url;
    Log::Warning("The privacy policy address from " + source + " is not an http or https address; the authored one is used");
    return authored;
  };
  // Unlike the token's variable, an empty one counts as unset here and the file is tried. A
  // non-empty but unusable value goes straight to the authored address.
  if (const char* value = std::getenv(kPrivacyVariable); value != nullptr && *value != '\0')
    return usable(value, std::string("the environment variable ") + kPrivacyVariable);
  nlohmann::json doc;
  std::string file;
  if (!ReadConfigFile(doc, file, "the authored privacy policy address is used")) return authored;
  auto it = doc.find("privacyPolicyUrl");
  if (it == doc.end()) return authored;
  if (!it->is_string()) {
    Log::Warning(file + ":/privacyPolicyUrl: expected a string; the authored privacy policy address is used");
    return authored;
  }
  return usable(it->get<std::string>(), file + ":/privacyPolicyUrl");
}

}  // namespace engine::platform
