#include "game/persistence/BinaryStreamReader.h"

#include <limits>

#include "game/persistence/SaveFileError.h"

namespace game::persistence {

std::string BinaryStreamReader::ReadString() {
  const std::size_t start = _position;
  // Decode the prefix saturating, so an absurd prefix of any length reads as "too long" rather
  // than wrapping round to a small number.
  std::uint64_t length = 0;
  int shift = 0;
  for (;;) {
    if (_position >= _bytes.size()) {
      throw SaveFileError("text length prefix at byte " + std::to_string(start) +
                              " runs past the end of the data (" + std::to_string(_bytes.size()) + " bytes)",
                          start);
    }
    const std::uint8_t b = _bytes[_position++];
    const std::uint64_t group = b & 0x7Fu;
    if (shift < 64) {
      const std::uint64_t shifted = group << shift;
      if (shift > 0 && (shifted >> shift) != group) {
        length = std::numeric_limits<std::uint64_t>::max();
      } else if (length != std::numeric_limits<std::uint64_t>::max()) {
        length |= shifted;
      }
    } else if (group != 0) {
      length = std::numeric_limits<std::uint64_t>::max();
    }
    if (shift < 64) shift += 7;  // stays bounded however many continuation bytes follow
    if ((b & 0x80u) == 0) break;
  }
  const std::size_t left = _bytes.size() - _position;
  if (length > left) {
    throw SaveFileError("text at byte " + std::to_string(start) + " announces " + std::to_string(length) +
                            " bytes but only " + std::to_string(left) + " remain",
                        start);
  }
  std::string text(reinterpret_cast<const char*>(_bytes.data() + _position), static_cast<std::size_t>(length));
  _position += static_cast<std::size_t>(length);
  return text;
}

}  // namespace game::persistence
