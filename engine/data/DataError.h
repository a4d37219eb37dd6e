#pragma once
// Errors in authored data: a scene file, an object template, a tuning asset.
// They carry the JSON pointer of the bad value and the reason; the loader adds the file.

#include <stdexcept>
#include <string>

namespace engine::data {

class DataError : public std::runtime_error {
 public:
  DataError(std::string pointer, std::string reason)
      : std::runtime_error(pointer + ": " + reason), _pointer(std::move(pointer)), _reason(std::move(reason)) {}
  const std::string& Pointer() const { return _pointer; }
  const std::string& Reason() const { return _reason; }

 private:
  std::string _pointer;
  std::string _reason;
};

}  // namespace engine::data
