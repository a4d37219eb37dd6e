#pragma once
// The save file's byte layout. No header, magic number or checksum: seven sections in the
// order Int, UInt, Long, ULong, Float, Double, String, each a 2-byte count n, n values and n
// 2-byte ids, all little-endian; texts are an unsigned LEB128 byte count and their UTF-8 bytes.
// The writer's buffer starts at 256 bytes and at least doubles as it grows, and the whole buffer
// is the file, so the sections are followed by zero fill. Readers stop after the String section.

#include <cstdint>
#include <span>
#include <vector>

#include "game/persistence/DataSource.h"

namespace game::persistence {

class SaveFileLayout {
 public:
  // Fills the record's seven sections from the bytes. Data that ends early reads on as far as
  // it fits (0 for a value that does not fit, empty sections after the end). Throws
  // SaveFileError only for a text whose prefix announces more bytes than remain.
  static void Read(std::span<const std::uint8_t> bytes, DataSource& record);

  // The whole file for the record, zero fill included. Throws std::length_error when a count
  // exceeds the length of its arrays.
  static std::vector<std::uint8_t> Write(const DataSource& record);
};

}  // namespace game::persistence
