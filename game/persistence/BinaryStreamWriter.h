#pragma once
// Little-endian value writer into a growable buffer. The buffer starts at 256 bytes and at least
// doubles whenever the data outgrows it; Buffer() hands over the whole buffer, zero fill after
// the written data included, which is what the save file holds.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace game::persistence {

class BinaryStreamWriter {
 public:
  static constexpr std::size_t InitialCapacity = 256;

  BinaryStreamWriter() : _buffer(InitialCapacity, 0) {}

  template <class T>
  void WriteValue(T value) {
    static_assert(std::is_arithmetic_v<T>);
    using Bits = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
    const Bits bits = std::bit_cast<Bits>(value);
    Reserve(sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i) _buffer[_length++] = static_cast<std::uint8_t>(bits >> (8 * i));
  }

  // Unsigned LEB128 byte count, then the UTF-8 bytes.
  void WriteString(std::string_view text) {
    std::uint64_t length = text.size();
    do {
      std::uint8_t b = static_cast<std::uint8_t>(length & 0x7Fu);
      length >>= 7;
      if (length != 0) b |= 0x80u;
      Reserve(1);
      _buffer[_length++] = b;
    } while (length != 0);
    Reserve(text.size());
    std::copy(text.begin(), text.end(), _buffer.begin() + static_cast<std::ptrdiff_t>(_length));
    _length += text.size();
  }

  std::size_t Length() const { return _length; }
  const std::vector<std::uint8_t>& Buffer() const { return _buffer; }

 private:
  void Reserve(std::size_t more) {
    const std::size_t need = _length + more;
    if (need > _buffer.size()) _buffer.resize(std::max(need, _buffer.size() * 2), 0);
  }

  std::vector<std::uint8_t> _buffer;
  std::size_t _length = 0;
};

}  // namespace game::persistence
