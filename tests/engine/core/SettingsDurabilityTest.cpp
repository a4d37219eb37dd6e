// The settings store against small, failing and shared disks: what a player has seen kept
// stays kept, whatever the folder does.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "tests/engine/core/FailingFolder.h"

using namespace engine;
using namespace settingstest;
namespace fs = std::filesystem;

namespace {

fs::path TempDir(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("ropepose-store-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

std::vector<std::string> AsideFiles(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    bool journal = name.ends_with("-wal") || name.ends_with("-shm");
    if (name.find("settings.db.corrupt-") == 0 && !journal) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

Settings::Sync WaitForDisk(Settings& s, Settings::Ticket ticket) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (s.Durability(ticket) == Settings::Sync::Pending && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return s.Durability(ticket);
}

// One won level as the finish flow stores it: reward and count in one commit, then synced.
Settings::Sync Win(Settings& s) {
  {
    Settings::Batch batch(s);
    s.SetInt("PlayerMoney", s.GetInt("PlayerMoney") + 22);
    s.SetInt("TotalFinishedScenes", s.GetInt("TotalFinishedScenes", 1) + 1);
    s.SetInt("CurrentScene", s.GetInt("CurrentScene", 1) + 1);
  }
  return WaitForDisk(s, s.RequestDurable());
}

// Runs `body` in a child process and returns its exit status (0 when it holds).
int InChild(const std::function<bool()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    LogCapture quiet;
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// The commits a write-ahead journal holds: frames that end a transaction.
int CommitFrames(const std::string& wal) {
  std::string bytes = Bytes(wal);
  if (bytes.size() < 32) return 0;
  auto be32 = [&](size_t at) {
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
  };
  uint32_t page = be32(8);
  int commits = 0;
  for (size_t at = 32; at + 24 + page <= bytes.size(); at += 24 + page)
    if (be32(at + 4) != 0) ++commits;
  return commits;
}

}  // namespace

// A 200 KB data folder over 200 levels and four runs: the journal never fills it, and while
// another program fills it for a while, the wins of that time wait in memory and are stored as
// soon as there is room again.
TEST(SettingsDisk, SmallFolderStoresEveryWinOnceSpaceAllows) {
  FailingFolder folder(true, "200k");
  if (!folder.Mounted()) GTEST_SKIP() << "needs to mount a 200 KB tmpfs (run as root)";
  std::string file = folder.File("settings.db");
  int won = 0, refused = 0;
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    LogCapture capture;
    if (run == 2) folder.Fail(Failure::Full);
    Settings s;
    s.Open(file);
    ASSERT_EQ(s.GetInt("TotalFinishedScenes", 1), won + 1);
    ASSERT_EQ(s.GetInt("PlayerMoney"), 22 * won);
    for (int level = 0; level < 50; ++level) {
      s.SetInt("Haptic", level % 2);  // a level's other writes
      s.SetInt("Tutorial", 1);
      // The third run starts on a folder another program has filled; it frees it ten levels in.
      bool crowded = run == 2 && level < 10;
      if (run == 2 && level == 10) folder.Mend();
      Settings::Sync sync = Win(s);
      ++won;
      if (!crowded) ASSERT_EQ(sync, Settings::Sync::Done) << "level " << level << ": " << s.SaveProblem();
      if (crowded && sync == Settings::Sync::Failed) {
        EXPECT_EQ(s.SaveProblem(), "the disk is full");
        ++refused;
      }
      EXPECT_EQ(s.GetInt("TotalFinishedScenes"), won + 1);
    }
    EXPECT_TRUE(s.WaitUntilWritten());
    std::error_code ec;
    EXPECT_LE(fs::file_size(file + "-wal", ec), (Settings::kJournalFrames + 2) * 4120u);
  }
  EXPECT_EQ(refused, 10);  // the crowded levels did find the disk full
  Settings s;
  s.Open(file);
  EXPECT_EQ(s.GetInt("TotalFinishedScenes"), 201);
  EXPECT_EQ(s.GetInt("PlayerMoney"), 22 * 200);
  EXPECT_EQ(s.GetInt("CurrentScene"), 201);
}

// A second copy of the game on the same folder starts from the newest progress, says it can't
// save, and leaves the first copy's progress alone; once the first has gone the folder saves again.
TEST(SettingsDisk, SecondCopyPlaysWithoutSaving) {
  fs::path dir = TempDir("two");
  std::string file = (dir / "settings.db").string();
  Settings a;
  a.Open(file);
  for (int i = 0; i < 6; ++i) Win(a);
  a.SetInt("Haptic", 1);
  ASSERT_TRUE(a.WaitUntilWritten());
  EXPECT_EQ(InChild([&] {
              LogCapture capture;
              Settings b;
              b.Open(file);
              bool ok = b.IsReadOnly() && b.SaveProblem() == "another copy of the game is using this data folder" &&
                        capture.Contains(LogLevel::Warning, "another copy of the game") &&
                        b.GetInt("TotalFinishedScenes") == 7 && b.GetInt("Haptic") == 1;
              for (int i = 0; i < 3; ++i) Win(b);
              ok = ok && b.GetInt("TotalFinishedScenes") == 10;  // played on, in memory
              b.Close();
              return ok;
            }),
            0);
  Win(a);
  a.Close();
  Settings c;
  c.Open(file);
  EXPECT_FALSE(c.IsReadOnly());
  EXPECT_EQ(c.GetInt("TotalFinishedScenes"), 8);
  EXPECT_EQ(c.GetInt("PlayerMoney"), 22 * 7);
  fs::remove_all(dir);
}

// Damaged stores found within one second each keep a name of their own.
TEST(SettingsDisk, CorruptStoresMovedAsideInOneSecondAreAllKept) {
  fs::path dir = TempDir("aside");
  std::string file = (dir / "settings.db").string();
  std::vector<std::string> made;
  for (int i = 0; i < 3; ++i) {
    made.push_back("damaged store number " + std::to_string(i));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << made.back();
    LogCapture quiet;
    Settings s;
    s.Open(file);
    s.SetInt("CurrentScene", i + 2);
  }
  std::vector<std::string> kept;
  for (auto& name : AsideFiles(dir)) kept.push_back(Bytes((dir / name).string()));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, made);
  fs::remove_all(dir);
}

// A store a newer version of the game wrote is read as far as this game understands it, and
// never written, moved or reshaped: its extra columns and tables are there for that version.
TEST(SettingsDisk, NewerStoreIsReadOnlyWithANotice) {
  struct Case {
    const char* name;
    const char* sql;
    int money;  // what this game reads of it
  };
  const Case cases[] = {
      {"an extra column that must be filled and an extra table",
       "CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL, kind TEXT NOT NULL);"
       "INSERT INTO settings VALUES ('PlayerMoney', 440, 'coins'); CREATE TABLE wardrobe (item TEXT);"
       "INSERT INTO wardrobe VALUES ('hat'); PRAGMA user_version = 7;",
       440},
      {"renamed columns",
       "CREATE TABLE settings (name TEXT PRIMARY KEY, amount INTEGER); INSERT INTO settings VALUES ('PlayerMoney', 66);"
       "PRAGMA user_version = 2;",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = TempDir("newer");
    std::string file = (dir / "settings.db").string();
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::string before = Bytes(file);
    LogCapture capture;
    {
      Settings s;
      s.Open(file);
      EXPECT_TRUE(s.IsReadOnly());
      EXPECT_NE(s.SaveProblem().find("from a newer version of the game"), std::string::npos) << s.SaveProblem();
      EXPECT_TRUE(capture.Contains(LogLevel::Warning, "newer version of the game"));
      EXPECT_EQ(s.GetInt("PlayerMoney"), c.money);
      s.SetInt("PlayerMoney", 1000);  // played on in memory
      EXPECT_EQ(s.GetInt("PlayerMoney"), 1000);
      EXPECT_EQ(Win(s), Settings::Sync::Failed);
    }
    EXPECT_TRUE(Bytes(file) == before);
    EXPECT_TRUE(AsideFiles(dir).empty());
    fs::remove_all(dir);
  }
}

// A disk that starts failing in the middle of play, then the power goes: every win whose
// success screen was allowed to show (its sync done) is in what the disk kept.
TEST(SettingsDisk, FailingDiskKeepsEveryWinShownAsWon) {
  for (int failAt : {0, 3, 9}) {
    SCOPED_TRACE("the disk fails after win " + std::to_string(failAt));
    FailingFolder folder(false);
    std::string file = folder.File("settings.db");
    int shown[2];
    ASSERT_EQ(pipe(shown), 0);
    pid_t pid = fork();
    if (pid == 0) {
      LogCapture quiet;
      close(shown[0]);
      shim::gKeepSynced = true;
      Settings s;
      s.Open(file);
      for (int win = 1; win <= 12; ++win) {
        if (win == failAt + 1) FailingFolder::FailWrapper(3);
        if (Win(s) == Settings::Sync::Done) {
          char n = static_cast<char>(win);
          if (write(shown[1], &n, 1) != 1) _exit(2);
        }
      }
      char done = 0;
      if (write(shown[1], &done, 1) != 1) _exit(2);
      for (;;) pause();
    }
    close(shown[1]);
    int lastShown = 0;
    for (char n; read(shown[0], &n, 1) == 1 && n != 0;) lastShown = n;
    close(shown[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(lastShown, failAt);
    // The power cut: each file is what its last sync left, or gone if it never had one.
    for (const char* suffix : {"", "-wal"}) {
      std::string f = file + suffix;
      std::error_code ec;
      if (fs::exists(f + ".synced")) fs::rename(f + ".synced", f, ec);
      else fs::remove(f, ec);
    }
    fs::remove(file + "-shm");
    fs::remove(file + "-lock");
    Settings s;
    s.Open(file);
    EXPECT_GE(s.GetInt("TotalFinishedScenes", 1) - 1, lastShown);
    EXPECT_EQ(s.GetInt("PlayerMoney"), 22 * (s.GetInt("TotalFinishedScenes", 1) - 1));
  }
}

// What the player is told names the real failure, whatever error code carries it.
TEST(SettingsDisk, FailureReasonsNameTheRealCause) {
  struct Case {
    int rc, err;
    const char* reason;
  };
  const Case cases[] = {
      {SQLITE_FULL, 0, "the disk is full"},
      {SQLITE_IOERR_WRITE, ENOSPC, "the disk is full"},
      {SQLITE_IOERR_WRITE, EDQUOT, "the disk is full"},
      {SQLITE_READONLY, 0, "the data folder is read-only"},
      {SQLITE_READONLY, ENOSPC, "the data folder is read-only"},  // an old error number is not this one's
      {SQLITE_IOERR_WRITE, EROFS, "the data folder is read-only"},
      {SQLITE_IOERR_WRITE, EACCES, "the data folder is read-only"},
      {SQLITE_IOERR_WRITE, EPERM, "the data folder is read-only"},
      {SQLITE_IOERR_WRITE, EIO, "the disk reports an error (disk I/O error)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reason) + ", errno " + std::to_string(c.err));
    FailingFolder folder(false);
    LogCapture quiet;
    Settings s;
    s.Open(folder.File("settings.db"));
    s.SetInt("CurrentScene", 2);
    ASSERT_TRUE(s.WaitUntilWritten());
    shim::gWriteRc = c.rc;
    shim::gErrno = c.err;
    FailingFolder::FailWrapper(3);
    s.SetInt("PlayerMoney", 22);
    EXPECT_FALSE(s.WaitUntilWritten());
    EXPECT_EQ(s.SaveProblem(), c.reason);
    FailingFolder::MendWrapper();
    s.SetInt("Haptic", 1);
    EXPECT_TRUE(s.WaitUntilWritten());
    EXPECT_EQ(s.SaveProblem(), "");
  }
  shim::gWriteRc = SQLITE_IOERR_WRITE;
  shim::gErrno = EIO;
}

// A folder whose name SQLite would read as an address (%, ?, #) is still read when it may only
// be read.
TEST(SettingsDisk, ReadOnlyFolderWithAnOddNameIsRead) {
  FailingFolder folder(false);
  for (const char* name : {"50%41 off", "what?now", "take #2", "all%?#of them"}) {
    SCOPED_TRACE(name);
    std::string file = (fs::path(folder.Path()) / name / "settings.db").string();
    {
      Settings s;
      s.Open(file);
      s.SetInt("CurrentScene", 5);
      s.SetInt("PlayerMoney", 88);
    }
    folder.Fail(Failure::ReadOnly);
    LogCapture capture;
    Settings s;
    s.Open(file);
    EXPECT_EQ(s.GetInt("CurrentScene", 1), 5);
    EXPECT_EQ(s.GetInt("PlayerMoney"), 88);
    EXPECT_EQ(s.SaveProblem(), "the data folder is read-only");
    folder.Mend();
  }
}

// A disk that can't even be read at the start, and turns out to hold a damaged file once it can:
// the failure is told while it lasts, then the file goes aside and this run's values are saved.
TEST(SettingsDisk, DamageFoundWhenTheDiskAnswersAgain) {
  FailingFolder folder(false);
  std::string file = folder.File("settings.db");
  std::ofstream(file, std::ios::binary) << "bytes of a store gone bad, worth keeping";
  LogCapture capture;
  FailingFolder::FailWrapper(4);
  Settings s;
  s.Open(file);
  s.SetInt("CurrentScene", 3);
  EXPECT_FALSE(s.WaitUntilWritten());
  EXPECT_EQ(s.SaveProblem(), "the disk reports an error (disk I/O error)");
  EXPECT_TRUE(AsideFiles(folder.Path()).empty());
  FailingFolder::MendWrapper();
  s.SetInt("PlayerMoney", 5);
  EXPECT_TRUE(s.WaitUntilWritten());
  EXPECT_EQ(s.SaveProblem(), "");
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "it was moved to"));
  s.Close();
  auto aside = AsideFiles(folder.Path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(Bytes(folder.File(aside[0])), "bytes of a store gone bad, worth keeping");
  Settings again;
  again.Open(file);
  EXPECT_EQ(again.GetInt("CurrentScene", 1), 3);
  EXPECT_EQ(again.GetInt("PlayerMoney"), 5);
}

// The writer tries a failing disk again by itself: nothing more needs to be written.
TEST(SettingsDisk, FailingDiskIsTriedAgainWithoutAnotherWrite) {
  FailingFolder folder(false);
  LogCapture quiet;
  Settings s;
  s.Open(folder.File("settings.db"));
  FailingFolder::FailWrapper(3);
  s.SetInt("PlayerMoney", 22);
  EXPECT_FALSE(s.WaitUntilWritten());
  FailingFolder::MendWrapper();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  while (s.HasUnsavedValues() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(s.HasUnsavedValues());
  EXPECT_EQ(s.SaveProblem(), "");
}

// A batch is one commit in the journal, however many keys it holds.
TEST(SettingsDisk, BatchIsOneCommit) {
  fs::path dir = TempDir("batch");
  std::string file = (dir / "settings.db").string();
  Settings s;
  s.Open(file);
  s.SetInt("Haptic", 1);
  ASSERT_TRUE(s.WaitUntilWritten());
  int before = CommitFrames(file + "-wal");
  {
    Settings::Batch batch(s);
    s.SetInt("PlayerMoney", 22);
    s.SetInt("TotalFinishedScenes", 2);
    s.SetInt("CurrentScene", 2);
  }
  ASSERT_TRUE(s.WaitUntilWritten());
  EXPECT_EQ(CommitFrames(file + "-wal"), before + 1);
  fs::remove_all(dir);
}

// A journal cut short or damaged since the last run is told on screen and in the log; a sound
// one is not.
TEST(SettingsDisk, DamagedJournalIsTold) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> harm;
    bool told;
  };
  const Case cases[] = {
      {"sound", [](const std::string&) {}, false},
      {"cut short", [](const std::string& wal) { fs::resize_file(wal, fs::file_size(wal) - 1000); }, true},
      {"a damaged page",
       [](const std::string& wal) {
         std::fstream io(wal, std::ios::binary | std::ios::in | std::ios::out);
         io.seekp(static_cast<std::streamoff>(fs::file_size(wal) - 2000));
         io.write("\x13\x37\x13\x37", 4);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = TempDir("journal");
    std::string file = (dir / "settings.db").string();
    ASSERT_EQ(InChild([&] {
                auto* s = new Settings;  // never closed: the journal stays as it is
                s->Open(file);
                for (int i = 1; i <= 4; ++i) {
                  s->SetInt("PlayerMoney", 22 * i);
                  s->WaitUntilWritten();
                }
                return true;
              }),
              0);
    c.harm(file + "-wal");
    fs::remove(file + "-lock");  // only what the journal kept counts here
    LogCapture capture;
    Settings s;
    s.Open(file);
    EXPECT_EQ(!s.Notice().empty(), c.told) << s.Notice();
    EXPECT_EQ(capture.Contains(LogLevel::Warning, "settings journal was damaged"), c.told);
    fs::remove_all(dir);
  }
}
