/*
 * Checks that integer settings kept in an SQLite file outlive crashes, damaged files and disks
 * that refuse writes. The file tests mostly follow one path: write through one Settings object,
 * disturb the process, file or folder, then read back through a fresh object or another process,
 * so that a value held only in memory can't pass. Raw file bytes are compared before and after to
 * show that nothing was overwritten, and captured warnings are counted to show that the player is
 * told once. Commit counts and save problems are checked after WaitUntilWritten where a write may
 * still be under way.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "tests/engine/core/FailingFolder.h"

using namespace engine;
using namespace settingstest;
namespace fs = std::filesystem;

namespace {
// The process id keeps test runs going on at the same time apart, and clearing first lets one
// process reuse a name, as the damaged store cases do with "corrupt". The caller removes the
// folder.
fs::path TempDir(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("ropepose-settings-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Counts messages, not occurrences: a warning holding the text twice adds one. The capture has to
// exist before the action whose warnings are counted.
int Warnings(const LogCapture& capture, const std::string& text) {
  int n = 0;
  for (auto& line : capture.Messages(LogLevel::Warning))
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

// Returns bare names, to be joined with dir again, in whatever order the directory gives them. The
// live settings.db lacks the prefix and is left out.
std::vector<std::string> AsideFiles(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    bool journal = name.ends_with("-wal") || name.ends_with("-shm");  // moved along with their file
    if (name.find("settings.db.corrupt-") == 0 && !journal) out.push_back(name);
  }
  return out;
}
}  // namespace

TEST(Settings, DefaultsAndValues) {
  Settings s;
  s.Open("");
  EXPECT_EQ(s.GetInt("CurrentScene", 1), 1);
  // Asking with a default must not store that default.
  EXPECT_FALSE(s.HasKey("CurrentScene"));
  s.SetInt("CurrentScene", 4);
  s.SetInt("CurrentScene", 5);
  EXPECT_EQ(s.GetInt("CurrentScene", 1), 5);
  // Quotes and a semicolon would break an SQL statement built by pasting the key in, so the key
  // has to come back as plain data.
  s.SetInt("Weird'key\"; DROP", -7);
  EXPECT_EQ(s.GetInt("Weird'key\"; DROP"), -7);
  s.DeleteKey("CurrentScene");
  EXPECT_EQ(s.GetInt("CurrentScene", 1), 1);
}

TEST(Settings, SurviveIntoAnotherProcess) {
  fs::path dir = TempDir("proc");
  std::string file = (dir / "settings.db").string();
  // Forks before the parent opens the store, since an SQLite connection must not be carried across
  // a fork.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Settings s;
    s.Open(file);
    s.SetInt("PlayerMoney", 44);
    // Set outside the batch, so the delete inside it has an earlier write to undo.
    s.SetInt("Haptic", 1);
    {
      Settings::Batch batch(s);
      s.SetInt("CurrentScene", 3);
      s.SetInt("TotalFinishedScenes", 3);
      s.DeleteKey("Haptic");
    }
    // No clean close: a crash right after a write must not lose it.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  Settings s;
  s.Open(file);
  EXPECT_EQ(s.GetInt("PlayerMoney"), 44);
  EXPECT_FALSE(s.HasKey("Haptic"));
  EXPECT_EQ(s.GetInt("CurrentScene"), 3);
  EXPECT_EQ(s.GetInt("TotalFinishedScenes"), 3);
  fs::remove_all(dir);
}

// A value is in the file once SetInt returns: the writer is killed at once, 200 times over.
TEST(Settings, WriteSurvivesAKillRightAfterIt) {
  fs::path dir = TempDir("kill-write");
  std::string file = (dir / "settings.db").string();
  for (int i = 1; i <= 200; ++i) {
    // The child's byte tells the parent that SetInt has returned, so the kill lands after the
    // write and not in the middle of it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(ready[0]);
      Settings s;
      s.Open(file);
      s.SetInt("PlayerMoney", i);
      char c = 1;
      if (write(ready[1], &c, 1) != 1) _exit(2);
      // Keeps the child from exiting or running the Settings destructor, so nothing but the signal
      // ends it.
      for (;;) pause();
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 instead
    // of blocking forever.
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    Settings s;
    s.Open(file);
    // Each round overwrites the value of the round before in the same file, so a lost write shows:
    // round 7 would read 6.
    ASSERT_EQ(s.GetInt("PlayerMoney"), i) << "kill " << i;
  }
  fs::remove_all(dir);
}

TEST(Settings, BatchCommitsOnceAndCallsBackAfterEveryCommit) {
  Settings s;
  s.Open("");
  int commits = 0;
  s.SetAfterCommit([&] { ++commits; });
  s.SetInt("PlayerMoney", 1);
  s.WaitUntilWritten();
  EXPECT_EQ(commits, 1);
  {
    Settings::Batch outer(s);
    s.SetInt("PlayerMoney", 2);
    {
      Settings::Batch inner(s);
      s.SetInt("TotalFinishedScenes", 2);
    }
    // The inner batch has ended, yet the count must stay at 1 until the outer one does. Both
    // writes then arrive as a single commit, making 2, and DeleteAll adds one more whatever the
    // number of keys.
    s.WaitUntilWritten();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(s.GetInt("TotalFinishedScenes"), 2);  // reads see the batch at once
  }
  s.WaitUntilWritten();
  EXPECT_EQ(commits, 2);
  s.DeleteAll();
  s.WaitUntilWritten();
  EXPECT_EQ(commits, 3);
  EXPECT_FALSE(s.HasKey("PlayerMoney"));
}

// Files that are not a settings store are kept aside, byte for byte, and play starts afresh.
TEST(Settings, DamagedStoreIsMovedAsideNotOverwritten) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"not a database",
       [](const std::string& f) {
         std::ofstream(f, std::ios::binary) << "this is not a settings store, but somebody's bytes worth keeping";
       }},
      {"damaged pages",
       [](const std::string& f) {
         {
           // The inner scope closes this store before the raw connection below opens, so no other
           // connection holds up the checkpoint.
           Settings s;
           s.Open(f);
           for (int i = 0; i < 200; ++i) s.SetInt("key" + std::to_string(i), i);
         }
         sqlite3* db = nullptr;  // the journal goes into the file, where the damage is made
         sqlite3_open(f.c_str(), &db);
         sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
         // Opening for both in and out keeps the existing content; out alone would truncate the
         // file.
         std::fstream io(f, std::ios::binary | std::ios::in | std::ios::out);
         // The junk covers bytes 4196 to 7195. SQLite's header in the first 100 bytes stays whole,
         // so the file still looks like a database and the damage lies deeper.
         io.seekp(4096 + 100);
         std::string junk(3000, '\x5a');
         io.write(junk.data(), junk.size());
       }},
      {"a table of another shape",
       [](const std::string& f) {
         sqlite3* db = nullptr;
         sqlite3_open(f.c_str(), &db);
         // This is a valid database that SQLite opens without complaint; only the columns of its
         // table give it away.
         sqlite3_exec(db, "CREATE TABLE settings (name TEXT)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = TempDir("corrupt");
    fs::path file = dir / "settings.db";
    c.make(file.string());
    // Must be read before Open, which moves the file away.
    std::string before = Bytes(file.string());
    LogCapture capture;
    Settings s;
    s.Open(file.string());
    EXPECT_EQ(Warnings(capture, "it was moved to"), 1);
    EXPECT_EQ(s.SaveProblem(), "");
    EXPECT_EQ(s.GetInt("CurrentScene", 1), 1);
    s.SetInt("CurrentScene", 2);
    s.Close();
    auto aside = AsideFiles(dir);
    // Stops the test here if nothing was moved, because front() on an empty vector is undefined.
    ASSERT_FALSE(aside.empty());
    // Comparing inside EXPECT_TRUE keeps the raw bytes out of the failure message.
    EXPECT_TRUE(Bytes((dir / aside.front()).string()) == before);
    Settings again;
    again.Open(file.string());
    EXPECT_EQ(again.GetInt("CurrentScene", 1), 2);
    fs::remove_all(dir);
  }
}

// A damaged file that can't be moved is not reported as moved, and is never written over.
TEST(Settings, DamagedStoreThatCannotBeMovedIsLeftAlone) {
  FailingFolder folder;
  std::string file = folder.File("settings.db");
  std::ofstream(file, std::ios::binary) << "garbage that must survive";
  // The garbage has to be in place before this, while the folder still takes writes.
  folder.Fail(Failure::ReadOnly);
  LogCapture capture;
  Settings s;
  s.Open(file);
  EXPECT_EQ(Warnings(capture, "it was moved to"), 0);
  EXPECT_EQ(Warnings(capture, "could not be moved aside"), 1) << folder.Medium();
  EXPECT_EQ(Warnings(capture, Settings::kProblemPrefix), 1);
  s.SetInt("CurrentScene", 3);
  EXPECT_EQ(s.GetInt("CurrentScene", 1), 3);
  EXPECT_EQ(Bytes(file), "garbage that must survive");
  folder.Mend();
  s.SetInt("PlayerMoney", 5);  // now it can go aside, and the values go into a new file
  EXPECT_TRUE(s.WaitUntilWritten());
  EXPECT_EQ(s.SaveProblem(), "");
  s.Close();
  EXPECT_EQ(AsideFiles(folder.Path()).size(), 1u);
  Settings again;
  again.Open(file);
  // The 3 was set while the folder was failing, so it has to be carried in memory until the new
  // file exists.
  EXPECT_EQ(again.GetInt("CurrentScene", 1), 3);
  EXPECT_EQ(again.GetInt("PlayerMoney"), 5);
}

// A full or read-only folder keeps the file as it is, plays on with its values, warns once,
// and saves again once the disk takes writes.
TEST(Settings, FailingDiskKeepsTheFileAndSavesWhenItCan) {
  for (bool tryMount : {true, false}) {
    for (Failure failure : {Failure::Full, Failure::ReadOnly}) {
      FailingFolder folder(tryMount);
      SCOPED_TRACE(std::string(NameOf(failure)) + " folder, " + folder.Medium());
      std::string file = folder.File("settings.db");
      {
        // This store is closed before the bytes are read, so the snapshot shows the file at rest.
        Settings s;
        s.Open(file);
        s.SetInt("CurrentScene", 8);
        s.SetInt("PlayerMoney", 154);
      }
      std::string before = Bytes(file);
      folder.Fail(failure);

      LogCapture capture;
      Settings s;
      s.Open(file);
      EXPECT_EQ(s.GetInt("CurrentScene", 1), 8);
      EXPECT_EQ(s.GetInt("PlayerMoney"), 154);
      s.SetInt("PlayerMoney", 176);
      s.SetInt("Haptic", 1);
      // Reads give the new 176 while the file still holds 154.
      EXPECT_EQ(s.GetInt("PlayerMoney"), 176);
      EXPECT_FALSE(s.WaitUntilWritten());
      EXPECT_TRUE(s.HasUnsavedValues());
      EXPECT_EQ(s.SaveProblem(), failure == Failure::Full ? "the disk is full" : "the data folder is read-only");
      EXPECT_EQ(Warnings(capture, Settings::kProblemPrefix + s.SaveProblem()), 1);
      // The line above checks the wording; this one checks that two refused writes led to no
      // second warning of any kind.
      EXPECT_EQ(Warnings(capture, Settings::kProblemPrefix), 1);
      EXPECT_TRUE(AsideFiles(folder.Path()).empty());
      EXPECT_TRUE(Bytes(file) == before);

      folder.Mend();
      // One new write after the repair must also bring along the values held back, 176 and the
      // Haptic key.
      s.SetInt("TotalFinishedScenes", 9);
      EXPECT_TRUE(s.WaitUntilWritten());
      EXPECT_EQ(s.SaveProblem(), "");
      EXPECT_FALSE(s.HasUnsavedValues());
      EXPECT_TRUE(capture.Contains(LogLevel::Info, "Progress is saved again"));
      pid_t pid = fork();  // read back from another process, without a clean close here
      if (pid == 0) {
        Settings other;
        other.Open(file);
        // The 8 dates from before the failure, 176 and 1 from during it, and 9 from after it.
        bool ok = other.GetInt("CurrentScene") == 8 && other.GetInt("PlayerMoney") == 176 &&
                  other.GetInt("Haptic") == 1 && other.GetInt("TotalFinishedScenes") == 9;
        // Leaves without running destructors, so the child never closes the parent's store that it
        // inherited as s.
        _exit(ok ? 0 : 1);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
  }
}

// A disk that fills during play: the write stays in memory and is saved with the next one.
TEST(Settings, DiskFillingDuringPlayKeepsTheValueForLater) {
  LogCapture capture;
  FailingFolder folder(false);  // a file system would let the journal, folded in, make room
  std::string file = folder.File("settings.db");
  Settings s;
  s.Open(file);
  s.SetInt("CurrentScene", 2);
  // Unlike the test above, the failure comes after the store is open and has taken a write.
  folder.Fail(Failure::Full);
  {
    // The batch fails as a whole, so both of its values must be kept for the later write.
    Settings::Batch batch(s);
    s.SetInt("PlayerMoney", 22);
    s.SetInt("TotalFinishedScenes", 2);
  }
  EXPECT_FALSE(s.WaitUntilWritten());
  EXPECT_EQ(s.SaveProblem(), "the disk is full") << folder.Medium();
  EXPECT_EQ(s.GetInt("PlayerMoney"), 22);
  folder.Mend();
  s.SetInt("Haptic", 0);
  EXPECT_TRUE(s.WaitUntilWritten());
  EXPECT_EQ(s.SaveProblem(), "");
  s.Close();
  // Reopening shows that the batch reached the file, and not just the memory of this object.
  s.Open(file);
  EXPECT_EQ(s.GetInt("PlayerMoney"), 22);
  EXPECT_EQ(s.GetInt("TotalFinishedScenes"), 2);
}
