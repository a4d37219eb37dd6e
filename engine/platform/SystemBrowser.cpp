#include "engine/platform/SystemBrowser.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cctype>
#include <cstdlib>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/EventRecorder.h"

#ifndef __EMSCRIPTEN__
extern char** environ;
#endif

namespace engine::platform {
namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool SystemBrowser::IsWebAddress(const std::string& url) {
  if (url.empty() || url.size() > kMaxLength) return false;
  size_t hostStart;
  if (StartsWithNoCase(url, "https://")) {
    hostStart = 8;
  } else if (StartsWithNoCase(url, "http://")) {
    hostStart = 7;
  } else {
    return false;
  }
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  // A host must follow the scheme: "https://" alone, or "https:///path", is no address.
  return hostStart < url.size() && url[hostStart] != '/' && url[hostStart] != '?' && url[hostStart] != '#';
}

#ifdef __EMSCRIPTEN__
// In the browser the page opens the address in a new tab, cut off from the game's page.
EM_JS(int, RopeposeOpenTab, (const char* url), {
  var w = window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
  return w === null ? 0 : 1;
});
#endif

bool SystemBrowser::Launch(const std::string& url) {
  Engine* engine = Engine::Current();
  if (!engine || engine->Headless() || std::getenv("ROPEPOSE_NO_BROWSER")) return false;
#ifdef __EMSCRIPTEN__
  // A blocked pop-up (noopener always gives null) is not a failure to report.
  RopeposeOpenTab(url.c_str());
  return true;
#else
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    Log::Warning("Cannot start the system browser (xdg-open)");
    return false;
  }
  // Reap the opener when it ends so it leaves no zombie behind.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
#endif
}

bool SystemBrowser::OpenUrl(const std::string& url) {
  bool accepted = IsWebAddress(url);
  nlohmann::json entry = {{"call", "open_url"}, {"url", url}, {"accepted", accepted}};
  if (!accepted) {
    Log::Warning("Refused to open \"" + Log::Escape(url, 200) + "\": only http and https addresses are opened");
  } else {
    entry["launched"] = Launch(url);
  }
  EventRecorder::Append(kFile, std::move(entry));
  return accepted;
}

}  // namespace engine::platform
