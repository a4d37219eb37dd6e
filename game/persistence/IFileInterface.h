#pragma once
// File access of the save store, so the store does not depend on one file system.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace game::persistence {

class IFileInterface {
 public:
  virtual ~IFileInterface() = default;
  // Replaces the file's content with the bytes; throws on a file-system error.
  virtual void WriteBytes(const std::string& filePath, std::span<const std::uint8_t> bytes) = 0;
  // All bytes of the file, or none when it does not exist; throws when it exists but cannot be read.
  virtual std::vector<std::uint8_t> ReadBytes(const std::string& filePath) = 0;
};

}  // namespace game::persistence
