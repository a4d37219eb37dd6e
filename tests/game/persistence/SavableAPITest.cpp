/*
 * Exercises the id-keyed save store, its array helpers, its background writer and the disk access
 * beneath them. A store loads its file on construction; Save and Delete calls then change its
 * arrays and advance SavedTimes, which the worker polls to decide when to write. Most tests run on
 * an in-memory file, so they can seed bytes before opening, make writes fail, or decode what the
 * worker wrote without going through the store. The last ones repeat the essentials on real files
 * in a scratch folder.
 */
#include "game/persistence/SavableAPI.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "game/persistence/SavableAPIUtils.h"
#include "game/persistence/SaveFileError.h"
#include "game/persistence/SaveFileLayout.h"
#include "game/persistence/SystemReadFileInterface.h"
#include "tests/game/persistence/SaveTestSupport.h"

namespace game::persistence {
namespace {

using testing::Bytes;
using testing::MemoryFileInterface;
using testing::WaitUntil;

// Only a key in the in-memory file map, so no such file or folder has to exist on disk.
constexpr const char* kPath = "user/save.bin";

class SavableAPITest : public ::testing::Test {
 protected:
  // Each call builds a new store on the same _file, so a test can seed the file beforehand or
  // reopen it to see what an earlier store left.
  std::unique_ptr<SavableAPI> Open() { return std::make_unique<SavableAPI>(SavableContext{kPath}, _file); }
  // Decodes the written bytes directly instead of asking the store, which would answer from
  // memory. A file that was never written gives empty bytes and so an empty record.
  DataSource OnFile() {
    DataSource r;
    SaveFileLayout::Read(_file->ReadBytes(kPath), r);
    return r;
  }

  std::shared_ptr<MemoryFileInterface> _file = std::make_shared<MemoryFileInterface>();
};

TEST_F(SavableAPITest, GetAddsTheDefaultOnceWithoutCountingAChange) {
  auto store = Open();
  EXPECT_EQ(store->GetInt(7, 5), 5);
  // The first Get stored 5 under id 7, so the second default, 9, is ignored.
  EXPECT_EQ(store->GetInt(7, 9), 5);
  const DataSource d = store->DataSource();
  EXPECT_EQ(d.CountInts, 1);
  EXPECT_EQ(d.IntIds, (std::vector<std::uint16_t>{7}));
  EXPECT_EQ(d.Ints, (std::vector<std::int32_t>{5}));
  EXPECT_EQ(store->SavedTimes(), 0u);
}

TEST_F(SavableAPITest, SaveOverwritesInPlaceAndCountsEveryCall) {
  auto store = Open();
  store->SaveString(1, "a");
  store->SaveString(1, "b");
  EXPECT_EQ(store->GetString(1, "z"), "b");
  EXPECT_EQ(store->DataSource().CountString, 1);
  EXPECT_EQ(store->SavedTimes(), 2u);
}

TEST_F(SavableAPITest, DeleteOfAnAbsentIdStillCountsAChange) {
  auto store = Open();
  store->SaveLong(1, 10);
  const DataSource before = store->DataSource();
  // The arrays stay as they were, yet the counter goes from 1 to 2: it counts calls, not effects.
  store->DeleteLong(99);
  EXPECT_EQ(store->DataSource(), before);
  EXPECT_EQ(store->SavedTimes(), 2u);
}

TEST_F(SavableAPITest, TypesHaveSeparateIdSpaces) {
  auto store = Open();
  store->SaveInt(3, -3);
  store->SaveUInt(3, 3u);
  store->SaveLong(3, -30000000000);
  store->SaveULong(3, 30000000000u);
  store->SaveFloat(3, 0.1f);
  store->SaveDouble(3, 0.1);
  store->SaveString(3, "three");
  // Every type holds an entry with id 3 at this point. Only the UInt one may go, which shows below
  // as GetUInt falling back to its default of 77.
  store->DeleteUInt(3);
  EXPECT_EQ(store->GetInt(3, 0), -3);
  EXPECT_EQ(store->GetUInt(3, 77u), 77u);
  EXPECT_EQ(store->GetLong(3, 0), -30000000000);
  EXPECT_EQ(store->GetULong(3, 0), 30000000000u);
  // The float comes back widened, not re-rounded to the double nearest 0.1.
  EXPECT_EQ(store->GetFloat(3, 0.0f), static_cast<double>(0.1f));
  EXPECT_EQ(store->GetDouble(3, 0.0), 0.1);
  EXPECT_EQ(store->GetString(3, ""), "three");
}

TEST_F(SavableAPITest, DeleteKeepsTheOrderOfTheOthers) {
  auto store = Open();
  store->SaveDouble(1, 1.0);
  store->SaveDouble(2, 2.0);
  store->SaveDouble(3, 3.0);
  // Ids and values are parallel arrays, so the same index must leave both; removing index 1 from
  // {1, 2, 3} closes the gap without moving the last entry forward.
  store->DeleteDouble(2);
  const DataSource d = store->DataSource();
  EXPECT_EQ(d.CountDouble, 2);
  EXPECT_EQ(d.DoubleIds, (std::vector<std::uint16_t>{1, 3}));
  EXPECT_EQ(d.Doubles, (std::vector<double>{1.0, 3.0}));
}

TEST_F(SavableAPITest, StringIdsAreTheStoresOwnArray) {
  auto store = Open();
  // Taken before the first save on purpose: a copy would stay empty, while the reference must show
  // later additions. The ids appear in the order they were saved, 4 then 2, not sorted.
  const std::vector<std::uint16_t>& ids = store->GetAllIdsOfString();
  store->SaveString(4, "x");
  store->SaveString(2, "y");
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{4, 2}));
  EXPECT_EQ(&ids, &store->GetAllIdsOfString());
}

TEST(SavableAPIUtils, DeleteRemovesTheLastMatchAndSetsCountFromTheIdArray) {
  std::vector<std::uint16_t> ids{5, 6, 5};
  std::vector<std::int32_t> values{1, 2, 3};
  std::uint16_t count = 3;
  // Id 5 sits at indexes 0 and 2. The later one goes together with its value 3, leaving two ids
  // and therefore a count of 2.
  SavableAPIUtils::Delete(ids, values, count, 5);
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{5, 6}));
  EXPECT_EQ(values, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(count, 2);
}

TEST(SavableAPIUtils, AFullTypeRefusesANewIdWithAnError) {
  std::vector<std::uint16_t> ids(SavableAPIUtils::MaxEntries);
  // Fills the ids 0 to MaxEntries - 1, which makes 65535 a new id and 10 an existing one in the
  // two updates below.
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::uint16_t>(i);
  std::vector<std::int32_t> values(ids.size(), 1);
  std::uint16_t count = SavableAPIUtils::MaxEntries;
  engine::LogCapture log;
  // The refusal is reported through the log, not by an exception, and must leave count and arrays
  // untouched.
  SavableAPIUtils::Update(count, ids, values, std::uint16_t{65535}, 9);
  EXPECT_EQ(count, SavableAPIUtils::MaxEntries);
  EXPECT_EQ(ids.size(), SavableAPIUtils::MaxEntries);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "id 65535 was not stored"));
  // An existing id is still overwritten.
  SavableAPIUtils::Update(count, ids, values, std::uint16_t{10}, 9);
  EXPECT_EQ(values[10], 9);
}

TEST_F(SavableAPITest, StoreReadsTheFileItStartsFrom) {
  DataSource r;
  // Count, values and ids have to agree, because writing a record whose count exceeds its arrays
  // throws.
  r.CountULong = 1, r.ULongs = {123}, r.ULongIds = {8};
  r.CountString = 1, r.Strings = {"kept"}, r.StringIds = {2};
  // Must come before Open, since the store reads its file while it is being constructed.
  _file->Put(kPath, SaveFileLayout::Write(r));
  auto store = Open();
  EXPECT_EQ(store->GetULong(8, 0), 123u);
  EXPECT_EQ(store->GetString(2, ""), "kept");
  EXPECT_EQ(store->SavedTimes(), 0u);
}

TEST_F(SavableAPITest, BadFileFailsConstructionAndIsLeftUntouched) {
  // Twelve zero bytes are the two-byte counts of six empty sections. The String section then
  // counts one entry whose length prefix, 0x10, promises 16 bytes although only 'x' follows.
  Bytes bad(12, 0);
  testing::Append(bad, {1, 0, 0x10, 'x'});
  _file->Put(kPath, bad);
  try {
    Open();
    FAIL() << "construction did not fail";
  } catch (const SaveFileError& e) {
    // The message has to carry both the path and the decoding fault, so that a failed load can be
    // traced to its file.
    EXPECT_NE(std::string(e.what()).find(kPath), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("announces 16 bytes"), std::string::npos) << e.what();
  }
  EXPECT_EQ(_file->ReadBytes(kPath), bad);
  // Put does not count as an attempt, so zero means the store itself never tried to overwrite the
  // bad file.
  EXPECT_EQ(_file->Attempts(), 0);
}

TEST_F(SavableAPITest, WorkerWritesChangesAndNothingWhileTheCounterStandsStill) {
  auto store = Open();
  store->GetInt(1, 1);  // a Get is not a change
  // Several poll intervals give the worker the chance to write if it wrongly took the stored
  // default for a change.
  std::this_thread::sleep_for(SavableThread::PollInterval * 3);
  EXPECT_EQ(_file->Attempts(), 0);

  store->SaveInt(5, -1);
  ASSERT_TRUE(WaitUntil([&] { return _file->Writes() >= 1; }));
  const DataSource onFile = OnFile();
  EXPECT_EQ(onFile.Ints, (std::vector<std::int32_t>{1, -1}));  // the default rode along with the save
  EXPECT_EQ(onFile.IntIds, (std::vector<std::uint16_t>{1, 5}));
}

TEST_F(SavableAPITest, FailedWritesAreRetriedUntilOneSucceeds) {
  auto store = Open();
  // Set before the save, so that the worker's first attempts are the ones that fail.
  _file->FailNextWrites(3);
  {
    engine::LogCapture log;
    store->SaveFloat(1, 2.5f);
    ASSERT_TRUE(WaitUntil([&] { return _file->Writes() >= 1; }));
    EXPECT_TRUE(log.Entries().empty());  // the worker swallows failures
  }
  // Three failures and one success make four; the worker may have tried again since, hence no
  // exact number.
  EXPECT_GE(_file->Attempts(), 4);
  EXPECT_EQ(OnFile().Floats, (std::vector<float>{2.5f}));
}

TEST_F(SavableAPITest, DisposeWritesPendingChangesAndStopsTheWorker) {
  auto store = Open();
  for (int i = 0; i < 50; ++i) store->SaveInt(static_cast<std::uint16_t>(i), i);
  // The file is read straight afterwards without waiting, so Dispose must have finished the last
  // write before it returns.
  store->Dispose();
  const DataSource onFile = OnFile();
  EXPECT_EQ(onFile.CountInts, 50);
  EXPECT_EQ(onFile.Ints.back(), 49);
  // Counts failed writes as well, so a worker still running after Dispose would show up either
  // way.
  const int writes = _file->Attempts();
  store->SaveInt(100, 1);
  std::this_thread::sleep_for(SavableThread::PollInterval * 3);
  EXPECT_EQ(_file->Attempts(), writes);
}

TEST_F(SavableAPITest, ReopeningAStoreGivesBackEverything) {
  {
    auto store = Open();
    // The literal is split before the e because a hex escape takes in every hex digit that
    // follows, and e is one. The UTF-8 bytes must come back unchanged.
    store->SaveString(1, "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\x89");
    store->SaveDouble(2, -0.5);
  }  // destruction disposes, which writes
  auto store = Open();
  EXPECT_EQ(store->GetString(1, ""), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\x89");
  EXPECT_EQ(store->GetDouble(2, 0), -0.5);
}

TEST(SavableThread, SecondStartIsRefusedWithAWarning) {
  struct Empty : ISavableContainer {
    std::uint64_t SavedTimes() const override { return 0; }
    // The return type needs its namespace because the method of the same name hides the type
    // inside this struct.
    persistence::DataSource DataSource() const override { return {}; }
  } container;
  // The thread works on the container by reference, so the container is declared first and
  // outlives it.
  SavableThread thread(SavableContext{"x"}, std::make_shared<MemoryFileInterface>(), container);
  engine::LogCapture log;
  thread.StartAutoSave();
  thread.StartAutoSave();
  EXPECT_EQ(log.Messages(engine::LogLevel::Warning), (std::vector<std::string>{"Thread is already started"}));
  // A refused second start must not keep Dispose from ending the first one.
  thread.Dispose();
  EXPECT_FALSE(thread.IsAutoSaving());
}

TEST(SavableThread, SnapshotWithACountBeyondItsArraysFailsHarmlessly) {
  struct Broken : ISavableContainer {
    std::uint64_t SavedTimes() const override { return 1; }
    persistence::DataSource DataSource() const override {
      persistence::DataSource d;
      // Announces two entries while both arrays hold one.
      d.CountLong = 2;
      d.Longs = {1};
      d.LongIds = {1};
      return d;
    }
  } container;
  auto file = std::make_shared<MemoryFileInterface>();
  SavableThread thread(SavableContext{"x"}, file, container);
  // Called directly, without starting the worker, so the exception reaches the test instead of
  // being swallowed. The record is encoded before the file is touched, which is why no file exists
  // afterwards.
  EXPECT_THROW(thread.WriteFile(), std::length_error);
  EXPECT_FALSE(file->Has("x"));
}

TEST(SavableAPIOnDisk, TwoStoresRunTwoIndependentWorkers) {
  testing::ScratchFolder folder;
  auto disk = std::make_shared<SystemReadFileInterface>();
  SavableAPI first(SavableContext{folder.File("a.sav")}, disk);
  SavableAPI second(SavableContext{folder.File("b.sav")}, disk);
  first.SaveInt(1, 111);
  second.SaveString(1, "second");
  // Usable while the workers are still writing: a file that does not exist yet reads as an empty
  // record, so the polling simply goes on.
  auto readBack = [&](const std::string& path) {
    DataSource r;
    SaveFileLayout::Read(disk->ReadBytes(path), r);
    return r;
  };
  ASSERT_TRUE(WaitUntil([&] {
    return readBack(folder.File("a.sav")).Ints == std::vector<std::int32_t>{111} &&
           readBack(folder.File("b.sav")).Strings == std::vector<std::string>{"second"};
  }));
  // Each file holds only its own store's type, which shows that the workers do not mix up
  // containers or paths.
  EXPECT_EQ(readBack(folder.File("a.sav")).CountString, 0);
  EXPECT_EQ(readBack(folder.File("b.sav")).CountInts, 0);
  // Changing one store later leaves the other's file alone.
  first.SaveInt(2, 222);
  ASSERT_TRUE(WaitUntil([&] { return readBack(folder.File("a.sav")).CountInts == 2; }));
  EXPECT_EQ(readBack(folder.File("b.sav")).CountInts, 0);
}

TEST(SystemReadFileInterface, ReadsNothingForAMissingFileAndReplacesWholeFiles) {
  testing::ScratchFolder folder;
  SystemReadFileInterface disk;
  const std::string path = folder.File("save.bin");
  EXPECT_TRUE(disk.ReadBytes(path).empty());
  disk.WriteBytes(path, Bytes(512, 7));
  // Shorter than the first write, so bytes left from the old 512 would show up as a tail.
  disk.WriteBytes(path, Bytes{1, 2, 3});
  EXPECT_EQ(disk.ReadBytes(path), (Bytes{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(SystemReadFileInterface, FileSystemErrorsNameThePath) {
  testing::ScratchFolder folder;
  SystemReadFileInterface disk;
  // The parent folders do not exist; WriteBytes does not create them but throws.
  const std::string missingFolder = folder.File("no/such/folder/save.bin");
  try {
    disk.WriteBytes(missingFolder, Bytes{1});
    FAIL() << "write did not fail";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(missingFolder), std::string::npos) << e.what();
  }
  // A folder where the save file should be is not read as an empty store.
  EXPECT_THROW(disk.ReadBytes(folder.Path().string()), std::runtime_error);
}

}  // namespace
}  // namespace game::persistence
