#pragma once
// The shipped system browser. Every request becomes a line of browser.jsonl. Only an http or
// https address with a host and no spaces or control characters is accepted; in a window run
// an accepted address is handed to the desktop's opener (xdg-open) as a single argument,
// started directly, never through a shell. Headless runs, and runs with ROPEPOSE_NO_BROWSER
// set, only record.

#include "engine/platform/IBrowser.h"

namespace engine::platform {

class SystemBrowser : public IBrowser {
 public:
  static constexpr const char* kFile = "browser.jsonl";
  static constexpr size_t kMaxLength = 2048;

  bool OpenUrl(const std::string& url) override;

  static bool IsWebAddress(const std::string& url);

 private:
  static bool Launch(const std::string& url);
};

}  // namespace engine::platform
