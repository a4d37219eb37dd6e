#include "engine/platform/EventRecorder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/UserDataFolder.h"

namespace engine::platform {

namespace {

// Logs stay open between lines, so a frame that records an event writes its line without opening
// the file (and finding its folder) again. A log removed or replaced behind the game's back (its
// folder cleared) is opened again at its path. A few logs are held at a time, the oldest let go.
constexpr size_t kOpenLogs = 16;
struct OpenLog {
  std::string path;
  std::FILE* file = nullptr;
};
struct OpenLogs {
  std::mutex mutex;
  std::vector<OpenLog> logs;
  ~OpenLogs() {
    for (OpenLog& l : logs) std::fclose(l.file);
  }
};
OpenLogs& Logs() {
  static OpenLogs logs;
  return logs;
}

bool StillAt(std::FILE* file, const std::string& path) {
  struct stat held, named;
  return fstat(fileno(file), &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// The open log at `path`, opened for appending when it is not held (or no longer the file there).
std::FILE* LogAt(std::vector<OpenLog>& logs, const std::string& path) {
  for (OpenLog& l : logs) {
    if (l.path != path) continue;
    if (StillAt(l.file, path)) return l.file;
    std::fclose(l.file);
    l.file = std::fopen(path.c_str(), "abe");
    if (l.file) return l.file;
    std::erase_if(logs, [](const OpenLog& o) { return o.file == nullptr; });
    return nullptr;
  }
  std::FILE* file = std::fopen(path.c_str(), "abe");
  if (!file) return nullptr;
  if (logs.size() >= kOpenLogs) {
    std::fclose(logs.front().file);
    logs.erase(logs.begin());
  }
  logs.push_back({path, file});
  return file;
}

}  // namespace

void EventRecorder::Append(const std::string& fileName, nlohmann::json entry) {
  std::string path = UserDataFolder::File(fileName);
  if (path.empty()) return;
  if (Engine* engine = Engine::Current()) entry["frame"] = engine->GetTime().frameCount;
  // Replace bad UTF-8 rather than throw: a log line never stops the game.
  std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
#ifdef __EMSCRIPTEN__
  // In the browser every line also goes to the console, named by its file.
  std::printf("%s %s\n", fileName.c_str(), line.c_str());
  std::fflush(stdout);
#endif
  line += '\n';
  bool written = false;
  {
    OpenLogs& logs = Logs();
    std::lock_guard<std::mutex> lock(logs.mutex);
    if (std::FILE* file = LogAt(logs.logs, path))
      written = std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fflush(file) == 0;
  }
  static std::set<std::string> reported;
  if (!written && reported.insert(path).second) {
    Log::Warning("Cannot write the event log " + path + ": " + std::strerror(errno) + "; its events are dropped");
  }
}

std::vector<nlohmann::json> EventRecorder::ReadAll(const std::string& fileName) {
  std::vector<nlohmann::json> lines;
  std::string path = UserDataFolder::File(fileName);
  if (path.empty()) return lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    auto value = nlohmann::json::parse(line, nullptr, false);
    if (!value.is_discarded()) lines.push_back(std::move(value));
  }
  return lines;
}

}  // namespace engine::platform
