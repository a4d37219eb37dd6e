#pragma once
// Reads one value of type T from a save file stream.

namespace game::persistence {

template <class T>
class IByteReader {
 public:
  virtual ~IByteReader() = default;
  virtual T Read() = 0;
  virtual bool IsAbleToRead() = 0;
};

}  // namespace game::persistence
