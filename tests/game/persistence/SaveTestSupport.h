#pragma once
// Shared by the save store tests: an in-memory file system that records every write and can be
// told to fail, a scratch folder on disk, and byte-vector helpers.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "game/persistence/IFileInterface.h"

namespace game::persistence::testing {

using Bytes = std::vector<std::uint8_t>;

class MemoryFileInterface : public IFileInterface {
 public:
  void WriteBytes(const std::string& filePath, std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(_lock);
    ++_attempts;
    if (_failuresLeft > 0) {
      --_failuresLeft;
      throw std::runtime_error("disk full");
    }
    _files[filePath] = Bytes(bytes.begin(), bytes.end());
    ++_writes;
  }
  Bytes ReadBytes(const std::string& filePath) override {
    std::lock_guard lock(_lock);
    auto it = _files.find(filePath);
    return it == _files.end() ? Bytes{} : it->second;
  }

  void Put(const std::string& path, Bytes bytes) {
    std::lock_guard lock(_lock);
    _files[path] = std::move(bytes);
  }
  bool Has(const std::string& path) {
    std::lock_guard lock(_lock);
    return _files.count(path) != 0;
  }
  void FailNextWrites(int n) {
    std::lock_guard lock(_lock);
    _failuresLeft = n;
  }
  int Writes() {
    std::lock_guard lock(_lock);
    return _writes;
  }
  int Attempts() {
    std::lock_guard lock(_lock);
    return _attempts;
  }

 private:
  std::mutex _lock;
  std::map<std::string, Bytes> _files;
  int _failuresLeft = 0;
  int _writes = 0;
  int _attempts = 0;
};

// Polls until the condition holds or a generous deadline passes; returns whether it held.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    static std::atomic<int> next{0};
    _path = std::filesystem::temp_directory_path() /
            ("ropepose-save-" + std::to_string(::getpid()) + "-" + std::to_string(next++));
    std::filesystem::remove_all(_path);
    std::filesystem::create_directories(_path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  std::string File(const std::string& name) const { return (_path / name).string(); }
  const std::filesystem::path& Path() const { return _path; }

 private:
  std::filesystem::path _path;
};

inline void Append(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}

}  // namespace game::persistence::testing
