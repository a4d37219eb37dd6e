/*
 * Turns each analytics call into a JSON entry handed to EventRecorder. Initialize sets a flag;
 * events sent while it is unset are still written, with beforeInitialize added. No other state is
 * kept between calls.
 */
#include "engine/platform/JsonlAnalyticsSdk.h"

#include "engine/core/Log.h"
#include "engine/platform/EventRecorder.h"

namespace engine::platform {

const char* ProgressionStatusName(ProgressionStatus status) {
  switch (status) {
    case ProgressionStatus::Start: return "start";
    case ProgressionStatus::Complete: return "complete";
    case ProgressionStatus::Fail: return "fail";
  }
  // Reached only by a value cast from outside the three enumerators.
  return "unknown";
}

void JsonlAnalyticsSdk::Initialize() {
  EventRecorder::Append(kFile, {{"call", "initialize"}});
  _initialized = true;
}

void JsonlAnalyticsSdk::ProgressionEvent(ProgressionStatus status, const std::string& progression) {
  // A real service drops events sent before its start-up; the record keeps them and says so.
  nlohmann::json entry = {{"call", "progression"}, {"status", ProgressionStatusName(status)}, {"progression", progression}};
  // Once initialised, the key is left out rather than set to false.
  if (!_initialized) entry["beforeInitialize"] = true;
  EventRecorder::Append(kFile, std::move(entry));
}

void JsonlAnalyticsSdk::DesignEvent(const std::string& eventId) {
  nlohmann::json entry = {{"call", "design"}, {"eventId", eventId}};
  if (!_initialized) entry["beforeInitialize"] = true;
  EventRecorder::Append(kFile, std::move(entry));
}

}  // namespace engine::platform
