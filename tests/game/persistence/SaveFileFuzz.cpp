// Fuzz entry for the save file reader: arbitrary bytes must read into a consistent record or
// fail with SaveFileError, never crash, read out of bounds or allocate without bound; a record
// of modest size that reads must write and read back unchanged.

#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "game/persistence/SaveFileError.h"
#include "game/persistence/SaveFileLayout.h"

using game::persistence::DataSource;
using game::persistence::SaveFileLayout;

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "save file reader: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DataSource record;
  try {
    SaveFileLayout::Read({data, size}, record);
  } catch (const game::persistence::SaveFileError&) {
    return 0;
  }
  Require(record.Ints.size() == record.CountInts && record.IntIds.size() == record.CountInts, "Int arrays");
  Require(record.UInts.size() == record.CountUInts && record.UIntIds.size() == record.CountUInts, "UInt arrays");
  Require(record.Longs.size() == record.CountLong && record.LongIds.size() == record.CountLong, "Long arrays");
  Require(record.ULongs.size() == record.CountULong && record.ULongIds.size() == record.CountULong, "ULong arrays");
  Require(record.Floats.size() == record.CountFloat && record.FloatIds.size() == record.CountFloat, "Float arrays");
  Require(record.Doubles.size() == record.CountDouble && record.DoubleIds.size() == record.CountDouble, "Double arrays");
  Require(record.Strings.size() == record.CountString && record.StringIds.size() == record.CountString, "String arrays");
  // A two-byte count can announce 65535 entries with no data behind them; the round trip of
  // such records is slow and adds nothing, so it is kept to records of modest size.
  const std::size_t entries = std::size_t{record.CountInts} + record.CountUInts + record.CountLong + record.CountULong +
                              record.CountFloat + record.CountDouble + record.CountString;
  if (entries > 2048) return 0;
  const auto file = SaveFileLayout::Write(record);
  DataSource again;
  SaveFileLayout::Read(file, again);
  Require(SaveFileLayout::Write(again) == file, "a record that reads must write back the same file");
  return 0;
}
