#include "engine/platform/PlatformConfig.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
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
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  const std::string file = Log::Escape(path, 500);
  std::string text, reason;
  nlohmann::json doc;
  if (!ReadFileLimited(path, FileLimits::kConfig, text, reason) || !ParseJsonLimited(text, doc, reason)) {
    Log::Warning(file + ":/: " + reason + "; install attribution stays off");
    return {};
  }
  if (!doc.is_object()) {
    Log::Warning(file + ":/: not a JSON object; install attribution stays off");
    return {};
  }
  auto it = doc.find("attributionAppToken");
  if (it == doc.end()) return {};
  if (!it->is_string()) {
    Log::Warning(file + ":/attributionAppToken: expected a string; install attribution stays off");
    return {};
  }
  return Checked(it->get<std::string>(), file + ":/attributionAppToken");
}

}  // namespace engine::platform
