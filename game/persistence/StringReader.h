#pragma once
// Reader of the save file's length-prefixed texts: the empty text once no byte is left, an error
// (SaveFileError) when a prefix announces more bytes than remain.

#include <string>

#include "game/persistence/BinaryStreamReader.h"
#include "game/persistence/IByteReader.h"

namespace game::persistence {

class StringReader : public IByteReader<std::string> {
 public:
  explicit StringReader(BinaryStreamReader& reader) : _reader(reader) {}

  std::string Read() override { return IsAbleToRead() ? _reader.ReadString() : std::string(); }
  bool IsAbleToRead() override { return _reader.Remaining() >= 1; }

 private:
  BinaryStreamReader& _reader;
};

}  // namespace game::persistence
