#pragma once
// Little-endian value reader over a read-only byte range. It never reads past the range's end:
// callers test Remaining() first (the IByteReader implementations do), and ReadString checks the
// length prefix against the bytes left before it allocates anything.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

namespace game::persistence {

class BinaryStreamReader {
 public:
  explicit BinaryStreamReader(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}

  std::size_t Position() const { return _position; }
  std::size_t Length() const { return _bytes.size(); }
  std::size_t Remaining() const { return _bytes.size() - _position; }

  // One fixed-width value; the caller has checked that sizeof(T) bytes remain.
  template <class T>
  T ReadValue() {
    static_assert(std::is_arithmetic_v<T>);
    using Bits = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    static_assert(sizeof(Bits) == sizeof(T));
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<Bits>(static_cast<Bits>(_bytes[_position + i]) << (8 * i));
    _position += sizeof(T);
    return std::bit_cast<T>(bits);
  }

  // A text written as an unsigned LEB128 byte count followed by its UTF-8 bytes. Throws
  // SaveFileError when the prefix runs off the end or announces more bytes than remain.
  std::string ReadString();

 private:
  std::span<const std::uint8_t> _bytes;
  std::size_t _position = 0;
};

}  // namespace game::persistence
