#pragma once
// The shipped analytics service: every call becomes a line of analytics.jsonl, e.g.
//   {"call":"progression","status":"start","progression":"0001","frame":3}

#include "engine/platform/IAnalyticsSdk.h"

namespace engine::platform {

class JsonlAnalyticsSdk : public IAnalyticsSdk {
 public:
  static constexpr const char* kFile = "analytics.jsonl";

  void Initialize() override;
  void ProgressionEvent(ProgressionStatus status, const std::string& progression) override;
  void DesignEvent(const std::string& eventId) override;

 private:
  bool _initialized = false;
};

}  // namespace engine::platform
