/*
 * Appends JSON lines to a log and parses them back in file order. Append opens and closes the file
 * on each call, so no handle is kept between events. An empty path from UserDataFolder makes both
 * directions do nothing.
 */
#include "engine/platform/EventRecorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/UserDataFolder.h"

namespace engine::platform {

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
  std::ofstream out(path, std::ios::app | std::ios::binary);
  if (out) {
    out << line << '\n';
    // Flushed here so that a failed write shows in the stream state tested below.
    out.flush();
  }
  static std::set<std::string> reported;
  // The path enters the set only on failure, so one warning is given per path.
  if (!out && reported.insert(path).second) {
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
    // With exceptions off, a bad or empty line yields a discarded value.
    auto value = nlohmann::json::parse(line, nullptr, false);
    if (!value.is_discarded()) lines.push_back(std::move(value));
  }
  return lines;
}

}  // namespace engine::platform
