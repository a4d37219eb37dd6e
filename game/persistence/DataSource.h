#pragma once
// The whole save store as one plain record: for each of the seven value types a count and two
// parallel arrays, ids[i] naming values[i]. Entries keep insertion order; new ids are appended.

#include <cstdint>
#include <string>
#include <vector>

namespace game::persistence {

struct DataSource {
  std::uint16_t CountInts = 0;
  std::uint16_t CountUInts = 0;
  std::uint16_t CountLong = 0;
  std::uint16_t CountULong = 0;
  std::uint16_t CountFloat = 0;
  std::uint16_t CountDouble = 0;
  std::uint16_t CountString = 0;

  std::vector<std::uint16_t> IntIds;
  std::vector<std::int32_t> Ints;
  std::vector<std::uint16_t> UIntIds;
  std::vector<std::uint32_t> UInts;
  std::vector<std::uint16_t> LongIds;
  std::vector<std::int64_t> Longs;
  std::vector<std::uint16_t> ULongIds;
  std::vector<std::uint64_t> ULongs;
  std::vector<std::uint16_t> FloatIds;
  std::vector<float> Floats;
  std::vector<std::uint16_t> DoubleIds;
  std::vector<double> Doubles;
  std::vector<std::uint16_t> StringIds;
  std::vector<std::string> Strings;

  bool operator==(const DataSource&) const = default;
};

// Where the store keeps its file.
struct SavableContext {
  std::string SourceFilePath;
};

}  // namespace game::persistence
