/*
 * Turns level reports into progression events that carry the level number as padded text. A static
 * flag shared by all instances lets only the first constructor call initialize the service, until
 * ResetRun clears it.
 */
#include "game/services/AnalyticsSdkProvider.h"

#include <cstdio>

#include "engine/platform/Platform.h"

namespace game::services {

using engine::platform::Platform;
using engine::platform::ProgressionStatus;

AnalyticsSdkProvider::AnalyticsSdkProvider() {
  if (_wasInit) return;
  _wasInit = true;
  Platform::Analytics().Initialize();
}

std::string AnalyticsSdkProvider::ProgressionString(int level) {
  // At least four digits, zero-filled after the sign; long long keeps the lowest int printable.
  char buffer[24];
  long long value = level;
  // The sign is written apart from the digits because the width in %04lld counts it: -7 would
  // otherwise come out as "-007".
  if (value < 0) std::snprintf(buffer, sizeof buffer, "-%04lld", -value);
  else std::snprintf(buffer, sizeof buffer, "%04lld", value);
  return buffer;
}

void AnalyticsSdkProvider::CustomEvent(const std::string& id) { Platform::Analytics().DesignEvent(id); }

void AnalyticsSdkProvider::LevelStart(int index) {
  Platform::Analytics().ProgressionEvent(ProgressionStatus::Start, ProgressionString(index));
}

void AnalyticsSdkProvider::LevelFinish(int index) {
  Platform::Analytics().ProgressionEvent(ProgressionStatus::Complete, ProgressionString(index));
}

void AnalyticsSdkProvider::FailLevel(int level) {
  Platform::Analytics().ProgressionEvent(ProgressionStatus::Fail, ProgressionString(level));
}

void AnalyticsSdkProvider::Restart(int level) {
  // A restart goes out with the Fail status, so failing level 7 and then restarting it sends two
  // Fail events for "0007".
  Platform::Analytics().ProgressionEvent(ProgressionStatus::Fail, ProgressionString(level));
}

}  // namespace game::services
