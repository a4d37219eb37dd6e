#pragma once
// The analytics service: level progression reports and free-form design events.

#include <string>

namespace engine::platform {

enum class ProgressionStatus { Start, Complete, Fail };

const char* ProgressionStatusName(ProgressionStatus status);

class IAnalyticsSdk {
 public:
  virtual ~IAnalyticsSdk() = default;
  virtual void Initialize() = 0;
  virtual void ProgressionEvent(ProgressionStatus status, const std::string& progression) = 0;
  virtual void DesignEvent(const std::string& eventId) = 0;
};

}  // namespace engine::platform
