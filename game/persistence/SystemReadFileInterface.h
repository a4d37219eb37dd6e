#pragma once
// The save file on the local file system. A write never leaves a torn file behind: the bytes go
// to "<path>.tmp", are flushed to the disk, and the temporary file is renamed over the save
// file, so a crash or power loss mid-write leaves the previous complete file in place.

#include <mutex>

#include "game/persistence/IFileInterface.h"

namespace game::persistence {

class SystemReadFileInterface : public IFileInterface {
 public:
  void WriteBytes(const std::string& filePath, std::span<const std::uint8_t> bytes) override;
  std::vector<std::uint8_t> ReadBytes(const std::string& filePath) override;

 private:
  // Two writers sharing this object must not share the temporary file at the same time.
  std::mutex _writeLock;
};

}  // namespace game::persistence
