/*
 * Turns a DataSource into the file's bytes and back, one section per value type. Both directions
 * go through a section template that handles the count, then the values, then the ids. Nothing in
 * the data marks a section's type, so Read and Write must list the sections in the same order.
 */
#include "game/persistence/SaveFileLayout.h"

#include <stdexcept>
#include <string>

#include "game/persistence/BinaryStreamWriter.h"
#include "game/persistence/FixedWidthReader.h"
#include "game/persistence/SavableAPIUtils.h"
#include "game/persistence/StringReader.h"

namespace game::persistence {

namespace {

// Both arrays end up with exactly count elements, even when the data is short. With an Int count
// of 3 and 6 bytes left, the first value takes 4 bytes, the other two read as 0, the first id
// takes the last 2 bytes and the remaining ids are 0.
template <class Reader, class T>
void ReadSection(BinaryStreamReader& stream, std::uint16_t& count, std::vector<T>& values,
                 std::vector<std::uint16_t>& ids) {
  UShortReader ushortReader(stream);
  Reader valueReader(stream);
  count = ushortReader.Read();
  values = SavableAPIUtils::Create<T>(count, valueReader);
  ids = SavableAPIUtils::Create<std::uint16_t>(count, ushortReader);
}

template <class T>
void WriteSection(BinaryStreamWriter& writer, const char* section, std::uint16_t count, const std::vector<T>& values,
                  const std::vector<std::uint16_t>& ids) {
  // Checked before the section is written; the exception leaves Write without returning a buffer,
  // so a broken snapshot never reaches the file. Arrays longer than the count are accepted and
  // their surplus is left out.
  if (values.size() < count || ids.size() < count) {
    throw std::length_error(std::string("save store snapshot: the ") + section + " count " + std::to_string(count) +
                            " exceeds its arrays (" + std::to_string(values.size()) + " values, " +
                            std::to_string(ids.size()) + " ids)");
  }
  writer.WriteValue<std::uint16_t>(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The branch must be resolved at compile time, since WriteValue accepts arithmetic types only.
    if constexpr (std::is_same_v<T, std::string>) {
      writer.WriteString(values[i]);
    } else {
      writer.WriteValue<T>(values[i]);
    }
  }
  for (std::size_t i = 0; i < count; ++i) writer.WriteValue<std::uint16_t>(ids[i]);
}

}  // namespace

void SaveFileLayout::Read(std::span<const std::uint8_t> bytes, DataSource& record) {
  BinaryStreamReader stream(bytes);
  ReadSection<IntReader>(stream, record.CountInts, record.Ints, record.IntIds);
  ReadSection<UIntReader>(stream, record.CountUInts, record.UInts, record.UIntIds);
  ReadSection<LongReader>(stream, record.CountLong, record.Longs, record.LongIds);
  ReadSection<ULongReader>(stream, record.CountULong, record.ULongs, record.ULongIds);
  ReadSection<FloatReader>(stream, record.CountFloat, record.Floats, record.FloatIds);
  ReadSection<DoubleReader>(stream, record.CountDouble, record.Doubles, record.DoubleIds);
  ReadSection<StringReader>(stream, record.CountString, record.Strings, record.StringIds);
}

// An empty record writes seven zero counts, 14 bytes, and yields 256 bytes. With 100 Int entries
// the data is 2 + 400 + 200 + 12 = 614 bytes, so the buffer grows from 256 to 512 to 1024.
std::vector<std::uint8_t> SaveFileLayout::Write(const DataSource& record) {
  BinaryStreamWriter writer;
  WriteSection(writer, "Int", record.CountInts, record.Ints, record.IntIds);
  WriteSection(writer, "UInt", record.CountUInts, record.UInts, record.UIntIds);
  WriteSection(writer, "Long", record.CountLong, record.Longs, record.LongIds);
  WriteSection(writer, "ULong", record.CountULong, record.ULongs, record.ULongIds);
  WriteSection(writer, "Float", record.CountFloat, record.Floats, record.FloatIds);
  WriteSection(writer, "Double", record.CountDouble, record.Doubles, record.DoubleIds);
  WriteSection(writer, "String", record.CountString, record.Strings, record.StringIds);
  return writer.Buffer();
}

}  // namespace game::persistence
