#pragma once
// Readers of the save file's fixed-width values. A value that no longer fits in the data reads
// as 0 and leaves the position where it is, so a short file still reads on as far as it goes.

#include <cstdint>

#include "game/persistence/BinaryStreamReader.h"
#include "game/persistence/IByteReader.h"

namespace game::persistence {

template <class T>
class FixedWidthReader : public IByteReader<T> {
 public:
  explicit FixedWidthReader(BinaryStreamReader& reader) : _reader(reader) {}

  T Read() override { return IsAbleToRead() ? _reader.template ReadValue<T>() : T{0}; }
  bool IsAbleToRead() override { return _reader.Remaining() >= sizeof(T); }

 private:
  BinaryStreamReader& _reader;
};

using UShortReader = FixedWidthReader<std::uint16_t>;
using IntReader = FixedWidthReader<std::int32_t>;
using UIntReader = FixedWidthReader<std::uint32_t>;
using FloatReader = FixedWidthReader<float>;
using LongReader = FixedWidthReader<std::int64_t>;
using ULongReader = FixedWidthReader<std::uint64_t>;
using DoubleReader = FixedWidthReader<double>;

}  // namespace game::persistence
