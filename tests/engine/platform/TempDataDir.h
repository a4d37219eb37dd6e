#pragma once
// A fresh, empty user data folder for one test, removed afterwards.

#include <filesystem>
#include <random>
#include <string>

namespace platformtest {

class TempDataDir {
 public:
  TempDataDir() {
    std::random_device rd;
    _path = std::filesystem::temp_directory_path() / ("ropepose-platform-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(_path);
  }
  ~TempDataDir() {
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
  }
  std::string Path() const { return _path.string(); }

 private:
  std::filesystem::path _path;
};

}  // namespace platformtest
