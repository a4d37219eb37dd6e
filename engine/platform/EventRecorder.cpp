#include "engine/platform/EventRecorder.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/UserDataFolder.h"

namespace engine::platform {

namespace {

// Logs stay open between lines, so a line is written without opening the file (and finding its
// folder) again. A log removed or replaced behind the game's back (its folder cleared) is opened
// again at its path. A few logs are held at a time, the oldest let go.
constexpr size_t kOpenLogs = 16;
struct OpenLog {
  std::string path;
  std::FILE* file = nullptr;
};

bool StillAt(std::FILE* file, const char* path) {
  struct stat held, named;
  return fstat(fileno(file), &held) == 0 && stat(path, &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// The open log at `path`, opened for appending when it is not held (or no longer the file there).
std::FILE* LogAt(std::vector<OpenLog>& logs, const char* path) {
  for (OpenLog& l : logs) {
    if (l.path != path) continue;
    if (StillAt(l.file, path)) return l.file;
    std::fclose(l.file);
    l.file = std::fopen(path, "abe");
    if (l.file) return l.file;
    std::erase_if(logs, [](const OpenLog& o) { return o.file == nullptr; });
    return nullptr;
  }
  std::FILE* file = std::fopen(path, "abe");
  if (!file) return nullptr;
  if (logs.size() >= kOpenLogs) {
    std::fclose(logs.front().file);
    logs.erase(logs.begin());
  }
  logs.push_back({path, file});
  return file;
}

// One queued line: the log's path, a NUL, then the line with its newline.
struct Slot {
  static constexpr size_t kBytes = 1024;
  size_t pathLength = 0, lineLength = 0;
  std::array<char, kBytes> text;
};

// The ring of queued lines and the logs they go to. `queueMutex` guards the ring's indices and is
// held only to queue or take a line; `fileMutex` is held while a line is taken and written, so
// lines reach their files in the order they were queued whoever writes them.
struct Recorder {
  static constexpr size_t kSlots = 64;
  std::mutex fileMutex, queueMutex;
  std::condition_variable wake;
  std::array<Slot, kSlots> slots;
  size_t head = 0, count = 0;
  bool writerStarted = false, stopping = false;
  pthread_t writer{};
  std::vector<OpenLog> logs;      // under fileMutex
  std::set<std::string> reported;  // logs already warned about, under fileMutex

  Recorder() {
    logs.reserve(kOpenLogs);
#ifndef __EMSCRIPTEN__
    pthread_atfork(&Recorder::BeforeFork, &Recorder::AfterForkInParent, &Recorder::AfterForkInChild);
#endif
  }
  ~Recorder() {
    StopWriter();
    WriteQueued();
    std::lock_guard<std::mutex> files(fileMutex);
    for (OpenLog& l : logs) std::fclose(l.file);
    logs.clear();
  }

  // Under fileMutex.
  void Write(const char* path, const char* line, size_t length) {
    bool written = false;
    if (std::FILE* file = LogAt(logs, path))
      written = std::fwrite(line, 1, length, file) == length && std::fflush(file) == 0;
    if (!written && reported.insert(path).second)
      Log::Warning(std::string("Cannot write the event log ") + path + ": " + std::strerror(errno) +
                   "; its events are dropped");
  }

  // Under fileMutex: writes the oldest queued line; false when there is none.
  bool WriteOldest() {
    size_t at;
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      if (count == 0) return false;
      at = head;
    }
    Slot& s = slots[at];  // no one queues into a slot still counted
    Write(s.text.data(), s.text.data() + s.pathLength + 1, s.lineLength);
    std::lock_guard<std::mutex> lock(queueMutex);
    head = (head + 1) % kSlots;
    --count;
    return true;
  }

  void WriteQueued() {
    std::lock_guard<std::mutex> files(fileMutex);
    while (WriteOldest()) {
    }
  }

  // Queues the line, or writes it here after the queued ones when it does not fit.
  void Record(std::string_view path, std::string_view line) {
#ifndef __EMSCRIPTEN__
    if (path.size() + 1 + line.size() <= Slot::kBytes) {
      std::unique_lock<std::mutex> lock(queueMutex);
      if (count < kSlots) {
        Slot& s = slots[(head + count) % kSlots];
        std::memcpy(s.text.data(), path.data(), path.size());
        s.text[path.size()] = '\0';
        std::memcpy(s.text.data() + path.size() + 1, line.data(), line.size());
        s.pathLength = path.size();
        s.lineLength = line.size();
        ++count;
        if (!writerStarted) writerStarted = pthread_create(&writer, nullptr, &Recorder::WriterMain, this) == 0;
        lock.unlock();
        if (writerStarted) wake.notify_one();
        else WriteQueued();  // no thread to be had: write it now
        return;
      }
    }
#endif
    std::lock_guard<std::mutex> files(fileMutex);
    while (WriteOldest()) {
    }
    std::string p(path), l(line);
    Write(p.c_str(), l.data(), l.size());
  }

  void StopWriter() {
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      if (!writerStarted) return;
      stopping = true;
    }
    wake.notify_one();
    pthread_join(writer, nullptr);
    std::lock_guard<std::mutex> lock(queueMutex);
    writerStarted = false;
    stopping = false;
  }

  static void* WriterMain(void* self) {
    auto& r = *static_cast<Recorder*>(self);
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(r.queueMutex);
        r.wake.wait(lock, [&] { return r.count > 0 || r.stopping; });
        if (r.count == 0) return nullptr;  // stopping, and nothing left
      }
      std::lock_guard<std::mutex> files(r.fileMutex);
      r.WriteOldest();
    }
  }

  // A fork copies only the forking thread: the child must find no line half taken, no lock held
  // by a writer it does not have, and the parent's lines already on disk (not written twice).
  static void BeforeFork();
  static void AfterForkInParent();
  static void AfterForkInChild();
};

Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

void Recorder::BeforeFork() {
  Recorder& r = TheRecorder();
  r.fileMutex.lock();
  while (r.WriteOldest()) {
  }
  r.queueMutex.lock();
}

void Recorder::AfterForkInParent() {
  Recorder& r = TheRecorder();
  r.queueMutex.unlock();
  r.fileMutex.unlock();
}

void Recorder::AfterForkInChild() {
  Recorder& r = TheRecorder();
  // The parent's writer is not in the child: the child starts one of its own when it records.
  r.writerStarted = false;
  r.stopping = false;
  r.head = r.count = 0;
  new (&r.wake) std::condition_variable();
  r.queueMutex.unlock();
  r.fileMutex.unlock();
}

// The log's path in the running engine's data folder, written into `out`; empty without a folder.
std::string_view PathOf(std::string_view fileName, std::array<char, 512>& out) {
  Engine* engine = Engine::Current();
  if (!engine || engine->DataDir().empty()) return {};
  const std::string& dir = engine->DataDir();
  const bool slash = dir.back() != '/';
  const size_t length = dir.size() + (slash ? 1 : 0) + fileName.size();
  if (length >= out.size()) return {};
  std::memcpy(out.data(), dir.data(), dir.size());
  if (slash) out[dir.size()] = '/';
  std::memcpy(out.data() + length - fileName.size(), fileName.data(), fileName.size());
  return {out.data(), length};
}

}  // namespace

void EventRecorder::Append(const std::string& fileName, nlohmann::json entry) {
  std::array<char, 512> pathBuffer;
  std::string_view path = PathOf(fileName, pathBuffer);
  std::string longPath;
  if (path.empty()) {
    longPath = UserDataFolder::File(fileName);  // no folder, or one too deep for the buffer
    if (longPath.empty()) return;
    path = longPath;
  }
  if (Engine* engine = Engine::Current()) entry["frame"] = engine->GetTime().frameCount;
  // Replace bad UTF-8 rather than throw: a log line never stops the game.
  std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
#ifdef __EMSCRIPTEN__
  // In the browser every line also goes to the console, named by its file.
  std::printf("%s %s\n", fileName.c_str(), line.c_str());
  std::fflush(stdout);
#endif
  line += '\n';
  TheRecorder().Record(path, line);
}

void EventRecorder::AppendFields(std::string_view fileName, std::string_view fields) {
  std::array<char, 512> pathBuffer;
  const std::string_view path = PathOf(fileName, pathBuffer);
  Engine* engine = Engine::Current();
  if (path.empty() || fields.size() > Slot::kBytes) {
    // Too long for the buffers: the general path, which builds the line on the heap.
    auto entry = nlohmann::json::parse("{" + std::string(fields) + "}", nullptr, false);
    if (!entry.is_discarded()) Append(std::string(fileName), std::move(entry));
    return;
  }
  std::array<char, Slot::kBytes + 48> line;
  const int n = std::snprintf(line.data(), line.size(), "{%.*s,\"frame\":%llu}\n", static_cast<int>(fields.size()),
                              fields.data(), static_cast<unsigned long long>(engine->GetTime().frameCount));
  if (n <= 0 || static_cast<size_t>(n) >= line.size()) return;
#ifdef __EMSCRIPTEN__
  std::printf("%.*s %.*s", static_cast<int>(fileName.size()), fileName.data(), n, line.data());
  std::fflush(stdout);
#endif
  TheRecorder().Record(path, {line.data(), static_cast<size_t>(n)});
}

void EventRecorder::Flush() { TheRecorder().WriteQueued(); }

std::vector<nlohmann::json> EventRecorder::ReadAll(const std::string& fileName) {
  std::vector<nlohmann::json> lines;
  std::string path = UserDataFolder::File(fileName);
  if (path.empty()) return lines;
  Flush();
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    auto value = nlohmann::json::parse(line, nullptr, false);
    if (!value.is_discarded()) lines.push_back(std::move(value));
  }
  return lines;
}

}  // namespace engine::platform
