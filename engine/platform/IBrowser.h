#pragma once
// The system browser. Only http and https addresses are opened.

#include <string>

namespace engine::platform {

class IBrowser {
 public:
  virtual ~IBrowser() = default;
  // Opens the address; false when it was refused.
  virtual bool OpenUrl(const std::string& url) = 0;
};

}  // namespace engine::platform
