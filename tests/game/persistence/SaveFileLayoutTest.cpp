#include "game/persistence/SaveFileLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

#include "game/persistence/SaveFileError.h"
#include "tests/game/persistence/SaveTestSupport.h"

namespace game::persistence {
namespace {

using testing::Append;
using testing::Bytes;

DataSource Read(const Bytes& bytes) {
  DataSource record;
  SaveFileLayout::Read(bytes, record);
  return record;
}

void ExpectConsistent(const DataSource& r) {
  EXPECT_EQ(r.CountInts, r.Ints.size());
  EXPECT_EQ(r.CountInts, r.IntIds.size());
  EXPECT_EQ(r.CountUInts, r.UInts.size());
  EXPECT_EQ(r.CountLong, r.Longs.size());
  EXPECT_EQ(r.CountULong, r.ULongs.size());
  EXPECT_EQ(r.CountFloat, r.Floats.size());
  EXPECT_EQ(r.CountDouble, r.Doubles.size());
  EXPECT_EQ(r.CountString, r.Strings.size());
  EXPECT_EQ(r.CountString, r.StringIds.size());
}

// Bytes of the sections only, without the zero fill.
Bytes DataOnly(const DataSource& record) {
  Bytes file = SaveFileLayout::Write(record);
  std::size_t end = file.size();
  while (end > 0 && file[end - 1] == 0) --end;
  // The last id may itself end in zero bytes; the caller's records end in a non-zero id.
  file.resize(end);
  return file;
}

DataSource EveryType() {
  DataSource r;
  r.CountInts = 2;
  r.Ints = {std::numeric_limits<std::int32_t>::min(), 42};
  r.IntIds = {0, 65535};
  r.CountUInts = 1;
  r.UInts = {std::numeric_limits<std::uint32_t>::max()};
  r.UIntIds = {3};
  r.CountLong = 2;
  r.Longs = {std::numeric_limits<std::int64_t>::min(), 638000000000000000};
  r.LongIds = {3, 4};
  r.CountULong = 1;
  r.ULongs = {std::numeric_limits<std::uint64_t>::max()};
  r.ULongIds = {9};
  r.CountFloat = 3;
  r.Floats = {-0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity()};
  r.FloatIds = {1, 2, 3};
  r.CountDouble = 2;
  r.Doubles = {3.141592653589793, -1e308};
  r.DoubleIds = {7, 8};
  r.CountString = 6;
  r.Strings = {"", std::string(127, 'a'), std::string(128, 'b'), std::string(200, 'c'),
               "Gr\xC3\xBC\xC3\x9F" "e, \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x8E\x89", std::string(16384, 'z')};
  r.StringIds = {10, 11, 12, 13, 14, 0x0101};
  return r;
}

TEST(SaveFileLayout, EmptyStoreIs256ZeroBytesAndReadsBackEmpty) {
  const Bytes file = SaveFileLayout::Write(DataSource{});
  EXPECT_EQ(file, Bytes(256, 0));
  EXPECT_EQ(Read(file), DataSource{});
}

TEST(SaveFileLayout, OneIntEntryIsLaidOutByteExact) {
  DataSource r;
  r.CountInts = 1;
  r.Ints = {-1};
  r.IntIds = {5};
  const Bytes file = SaveFileLayout::Write(r);
  Bytes expected;
  Append(expected, {0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x00});
  expected.resize(256, 0);  // six empty sections (twelve zero bytes) and the zero fill
  EXPECT_EQ(file, expected);
}

TEST(SaveFileLayout, EverySectionIsLittleEndianInFixedOrder) {
  DataSource r;
  r.CountInts = 1, r.Ints = {0x01020304}, r.IntIds = {0x0A0B};
  r.CountUInts = 1, r.UInts = {0xF1F2F3F4u}, r.UIntIds = {1};
  r.CountLong = 1, r.Longs = {-2}, r.LongIds = {2};
  r.CountULong = 1, r.ULongs = {0x0102030405060708ull}, r.ULongIds = {3};
  r.CountFloat = 1, r.Floats = {1.5f}, r.FloatIds = {4};
  r.CountDouble = 1, r.Doubles = {2.5}, r.DoubleIds = {5};
  r.CountString = 1, r.Strings = {"h\xC3\xA9"}, r.StringIds = {6};
  Bytes expected;
  Append(expected, {1, 0, 0x04, 0x03, 0x02, 0x01, 0x0B, 0x0A});
  Append(expected, {1, 0, 0xF4, 0xF3, 0xF2, 0xF1, 1, 0});
  Append(expected, {1, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0});
  Append(expected, {1, 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 3, 0});
  Append(expected, {1, 0, 0x00, 0x00, 0xC0, 0x3F, 4, 0});
  Append(expected, {1, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40, 5, 0});
  Append(expected, {1, 0, 0x03, 'h', 0xC3, 0xA9, 6, 0});
  expected.resize(256, 0);
  EXPECT_EQ(SaveFileLayout::Write(r), expected);
  EXPECT_EQ(Read(expected), r);
}

TEST(SaveFileLayout, TextLengthPrefixIsUnsignedLeb128) {
  struct Case {
    std::size_t length;
    Bytes prefix;
  };
  const Case cases[] = {
      {0, {0x00}}, {1, {0x01}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {200, {0xC8, 0x01}}, {16384, {0x80, 0x80, 0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    DataSource r;
    r.CountString = 1, r.Strings = {std::string(c.length, 'x')}, r.StringIds = {1};
    const Bytes file = SaveFileLayout::Write(r);
    const std::size_t stringSection = 12 + 2;  // six empty sections, then the String count
    ASSERT_GE(file.size(), stringSection + c.prefix.size());
    EXPECT_EQ(Bytes(file.begin() + stringSection, file.begin() + static_cast<std::ptrdiff_t>(stringSection + c.prefix.size())),
              c.prefix);
    EXPECT_EQ(Read(file), r);
  }
}

TEST(SaveFileLayout, BufferGrowsFrom256ByAtLeastDoubling) {
  struct Case {
    std::size_t textLength;
    std::size_t fileSize;
  };
  // Data = 12 (empty sections) + 2 (count) + prefix + text + 2 (id).
  const Case cases[] = {
      {200, 256},   // 14 + 2 + 200 + 2 = 218 fits
      {300, 512},   // 14 + 2 + 300 = 316 outgrows 256: doubled to 512
      {1000, 2032}, // the text alone needs 1016 (more than double), the id then doubles that
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.textLength);
    DataSource r;
    r.CountString = 1, r.Strings = {std::string(c.textLength, 'q')}, r.StringIds = {7};
    const Bytes file = SaveFileLayout::Write(r);
    EXPECT_EQ(file.size(), c.fileSize);
    const std::size_t dataEnd = 14 + 2 + c.textLength + 2;
    for (std::size_t i = dataEnd; i < file.size(); ++i) ASSERT_EQ(file[i], 0) << "zero fill at " << i;
    EXPECT_EQ(Read(file), r);
  }
}

TEST(SaveFileLayout, EveryTypeRoundTripsWithAndWithoutZeroFill) {
  const DataSource r = EveryType();
  const Bytes full = SaveFileLayout::Write(r);
  EXPECT_EQ(Read(full), r);

  // The data ends exactly at the file's last byte: the last String id (0x0101) still reads.
  const Bytes tight = DataOnly(r);
  ASSERT_EQ(tight.back(), 0x01);
  ASSERT_LT(tight.size(), full.size());
  const DataSource back = Read(tight);
  EXPECT_EQ(back, r);
  EXPECT_EQ(back.StringIds.back(), 0x0101);

  // Any amount of trailing bytes is ignored.
  Bytes noisy = tight;
  noisy.insert(noisy.end(), 1000, 0xAB);
  EXPECT_EQ(Read(noisy), r);
}

TEST(SaveFileLayout, FileCutInsideLongSectionReadsWhatStillFits) {
  DataSource r;
  r.CountInts = 2, r.Ints = {-7, 8}, r.IntIds = {1, 2};
  r.CountUInts = 1, r.UInts = {9}, r.UIntIds = {3};
  r.CountLong = 2, r.Longs = {0x1111111111111111, 0x2233445566778899}, r.LongIds = {4, 5};
  r.CountULong = 1, r.ULongs = {10}, r.ULongIds = {6};
  r.CountString = 1, r.Strings = {"lost"}, r.StringIds = {7};
  Bytes file = SaveFileLayout::Write(r);
  // Int: 2 + 8 + 4 = 14, UInt: 2 + 4 + 2 = 8, Long count 2, first Long 8, then 3 bytes of the second.
  const std::size_t cut = 14 + 8 + 2 + 8 + 3;
  file.resize(cut);

  const DataSource back = Read(file);
  EXPECT_EQ(back.Ints, r.Ints);
  EXPECT_EQ(back.IntIds, r.IntIds);
  EXPECT_EQ(back.UInts, r.UInts);
  EXPECT_EQ(back.UIntIds, r.UIntIds);
  // The second Long does not fit: 0, position unchanged. The ids then take the three bytes
  // left where they fit: 0x8899 little-endian from the second Long's first two bytes, then 0.
  EXPECT_EQ(back.CountLong, 2);
  EXPECT_EQ(back.Longs, (std::vector<std::int64_t>{0x1111111111111111, 0}));
  EXPECT_EQ(back.LongIds, (std::vector<std::uint16_t>{0x8899, 0}));
  // One byte is left: too short for a count, so every later section is empty.
  EXPECT_EQ(back.CountULong, 0);
  EXPECT_EQ(back.CountFloat, 0);
  EXPECT_EQ(back.CountDouble, 0);
  EXPECT_EQ(back.CountString, 0);
  ExpectConsistent(back);
}

TEST(SaveFileLayout, TextRunningPastTheEndIsTheOneReadError) {
  struct Case {
    const char* name;
    Bytes stringSection;  // after the six empty sections
    std::size_t offset;   // where the faulty text starts
  };
  const Case cases[] = {
      {"prefix announces more than remains", {1, 0, 0x05, 'a', 'b'}, 14},
      {"prefix runs off the end", {1, 0, 0x80}, 14},
      {"absurd prefix", {1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 14},
      {"second text too long", {2, 0, 0x01, 'a', 0xC8, 0x01, 'b'}, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file(12, 0);
    file.insert(file.end(), c.stringSection.begin(), c.stringSection.end());
    try {
      Read(file);
      ADD_FAILURE() << "read did not fail";
    } catch (const SaveFileError& e) {
      EXPECT_EQ(e.Offset(), c.offset);
      EXPECT_NE(std::string(e.what()).find("byte " + std::to_string(c.offset)), std::string::npos) << e.what();
    }
  }
}

// Arbitrary bytes: a read either succeeds with a consistent record that writes and reads back
// the same, or fails with SaveFileError. Run under the sanitizers this also proves no read
// goes out of bounds.
void CheckArbitrary(const Bytes& bytes) {
  DataSource record;
  try {
    SaveFileLayout::Read(bytes, record);
  } catch (const SaveFileError&) {
    return;
  }
  ExpectConsistent(record);
  const Bytes again = SaveFileLayout::Write(record);
  DataSource second;
  SaveFileLayout::Read(again, second);
  EXPECT_EQ(SaveFileLayout::Write(second), again);
}

TEST(SaveFileLayout, EveryTruncationOfAFileReadsSafely) {
  const Bytes tight = DataOnly(EveryType());
  for (std::size_t length = 0; length <= tight.size(); length += (length < 600 ? 1 : 97)) {
    SCOPED_TRACE(length);
    CheckArbitrary(Bytes(tight.begin(), tight.begin() + static_cast<std::ptrdiff_t>(length)));
  }
}

TEST(SaveFileLayout, RandomBytesReadSafely) {
  std::mt19937 random(12345);
  for (int i = 0; i < 1500; ++i) {
    Bytes bytes(random() % 400);
    // Mostly small values so counts stay small and sections actually get parsed.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 8 == 0 ? random() : random() % 3);
    CheckArbitrary(bytes);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "failing input number " << i;
      return;
    }
  }
}

}  // namespace
}  // namespace game::persistence
