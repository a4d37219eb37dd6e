#pragma once
// Appends one JSON object per line to a log in the user data folder (analytics.jsonl, ...), so
// a run can be checked from outside the process. Each line carries the frame it was written in.
// A run without a data folder records nothing. A log that cannot be written is reported once
// per file with a warning; play goes on.
//
// The frame only queues a line: a writer thread of the recorder's own puts it on disk, so a
// frame that reports a level's start, win or loss waits on no file. The queue is a fixed ring of
// slots reserved once, so queuing a line asks nothing of the heap; a line too long for a slot, or
// one that finds the ring full, is written on the caller's thread after the lines before it, so
// none is lost and the order holds. Readers call Flush first (ReadAll does); the queue is also
// written out at exit and before a fork, and a forked child starts with an empty queue and starts
// a writer of its own when it first records.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace engine::platform {

class EventRecorder {
 public:
  static void Append(const std::string& fileName, nlohmann::json entry);
  // A line the caller formatted itself: `fields` is the inside of a JSON object
  // (`"call":"design","eventId":"hint"`), to which the frame is added. Allocates nothing.
  static void AppendFields(std::string_view fileName, std::string_view fields);
  // Puts every queued line on disk before returning.
  static void Flush();
  // Every line of a log of the running engine's data folder, parsed; lines that are not JSON are
  // skipped. Tools and tests read the logs back with it.
  static std::vector<nlohmann::json> ReadAll(const std::string& fileName);
};

}  // namespace engine::platform
