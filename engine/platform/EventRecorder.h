#pragma once
// Appends one JSON object per line to a log in the user data folder (analytics.jsonl, ...), so
// a run can be checked from outside the process. Each line carries the frame it was written in.
// A run without a data folder records nothing. A log that cannot be written is reported once
// per file with a warning; play goes on.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace engine::platform {

class EventRecorder {
 public:
  static void Append(const std::string& fileName, nlohmann::json entry);
  // Every line of a log of the running engine's data folder, parsed; lines that are not JSON are
  // skipped. Tools and tests read the logs back with it.
  static std::vector<nlohmann::json> ReadAll(const std::string& fileName);
};

}  // namespace engine::platform
