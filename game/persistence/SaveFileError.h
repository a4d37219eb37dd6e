#pragma once
// A save file that cannot be read: the message names the file, the byte offset and the reason.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace game::persistence {

class SaveFileError : public std::runtime_error {
 public:
  SaveFileError(const std::string& message, std::size_t offset)
      : std::runtime_error(message), _offset(offset) {}
  // Where in the file the fault lies.
  std::size_t Offset() const { return _offset; }

 private:
  std::size_t _offset;
};

}  // namespace game::persistence
