#include "engine/core/Settings.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreads = false;  // the browser's store is in memory; the page keeps it
#else
constexpr bool kThreads = true;
#endif

// How long the writer waits before trying a failing disk again.
constexpr auto kRetryEvery = std::chrono::seconds(2);

bool IsDamage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

int ExecCode(sqlite3* db, const char* sql, std::string& error) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) error = msg ? msg : sqlite3_errmsg(db);
  sqlite3_free(msg);
  return rc;
}

// The path as an SQLite URI, for the read-only fallbacks.
std::string UriOf(const std::string& path, const char* query) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static const char* hex = "0123456789ABCDEF";
      uri += '%';
      uri += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      uri += hex[static_cast<unsigned char>(c) & 0xF];
    } else {
      uri += c;
    }
  }
  return uri + "?" + query;
}

// Why a write or an open failed, in words a player can act on.
std::string ReasonOf(sqlite3* db, int rc) {
  int primary = rc & 0xff;
  // The system's error number only belongs to this failure for I/O and open errors.
  int err = db && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) ? sqlite3_system_errno(db) : 0;
  // A write that fails at commit (every write, with a journal) leaves its error number with the
  // file that failed, the journal or the store, not with the connection.
  if (db && primary == SQLITE_IOERR && err == 0) {
    sqlite3_file* journal = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) == SQLITE_OK && journal &&
        journal->pMethods)
      journal->pMethods->xFileControl(journal, SQLITE_FCNTL_LAST_ERRNO, &err);
    if (err == 0) sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &err);
  }
  if (primary == SQLITE_FULL || err == ENOSPC || err == EDQUOT) return "the disk is full";
  if (primary == SQLITE_READONLY || err == EROFS || err == EACCES || err == EPERM)
    return "the data folder is read-only";
  if (primary == SQLITE_CANTOPEN) return "the settings file can't be opened";
  return std::string("the disk reports an error (") + sqlite3_errstr(rc) + ")";
}

int WalHook(void* frames, sqlite3*, const char*, int count) {
  *static_cast<int*>(frames) = count;
  return SQLITE_OK;
}

// A new file's name lives in its folder: the folder is synced too, or a power cut may lose it.
void SyncFolder(const std::string& file) {
  std::string dir = fs::path(file).parent_path().string();
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
}

uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// SQLite's journal checksum: pairs of 32-bit words, in the byte order the journal's magic names.
void JournalSum(const unsigned char* data, size_t size, bool bigEndian, uint32_t& s0, uint32_t& s1) {
  for (size_t i = 0; i + 8 <= size; i += 8) {
    uint32_t a, b;
    if (bigEndian) {
      a = Be32(data + i);
      b = Be32(data + i + 4);
    } else {
      std::memcpy(&a, data + i, 4);
      std::memcpy(&b, data + i + 4, 4);
    }
    s0 += a + s1;
    s1 += b + s0;
  }
}

// What is wrong with a write-ahead journal, empty when nothing is. SQLite replays a journal up
// to its last whole commit and drops the rest without a word; this store folds its journal in
// with TRUNCATE and so never leaves old frames behind: anything after the last sound frame is
// a part that was lost.
std::string JournalDamage(const std::string& walPath) {
  std::error_code ec;
  auto size = fs::file_size(walPath, ec);
  if (ec || size == 0 || size > (64u << 20)) return "";
  std::ifstream in(walPath, std::ios::binary);
  std::vector<unsigned char> wal(size);
  if (!in.read(reinterpret_cast<char*>(wal.data()), static_cast<std::streamsize>(size))) return "";
  if (size < 32) return "it was cut short at byte " + std::to_string(size);
  uint32_t magic = Be32(wal.data());
  uint32_t page = Be32(wal.data() + 8);
  if ((magic != 0x377f0682 && magic != 0x377f0683) || page < 512 || page > 65536 || (page & (page - 1)))
    return "its header is damaged";
  bool big = magic & 1;
  uint32_t s0 = 0, s1 = 0;
  JournalSum(wal.data(), 24, big, s0, s1);
  if (s0 != Be32(wal.data() + 24) || s1 != Be32(wal.data() + 28)) return "its header is damaged";
  const size_t frame = 24 + page;
  for (size_t at = 32; at < size; at += frame) {
    if (size - at < frame) return "it was cut short at byte " + std::to_string(size);
    const unsigned char* f = wal.data() + at;
    bool ours = Be32(f + 8) == Be32(wal.data() + 16) && Be32(f + 12) == Be32(wal.data() + 20);
    JournalSum(f, 8, big, s0, s1);
    JournalSum(f + 24, page, big, s0, s1);
    if (!ours || s0 != Be32(f + 16) || s1 != Be32(f + 20))
      return "it is damaged from byte " + std::to_string(at) + " of " + std::to_string(size);
  }
  return "";
}

// A name beside `path` that neither a file nor its journal has yet.
std::string AsideName(const std::string& path, int attempt) {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  std::string name = path + ".corrupt-" + stamp;
  if (attempt > 0) name += "-" + std::to_string(attempt + 1);
  return name;
}

// Renames without replacing: false with EEXIST when `to` is taken.
bool RenameNew(const std::string& from, const std::string& to, std::error_code& ec) {
  ec.clear();
#if defined(RENAME_NOREPLACE) && !defined(__EMSCRIPTEN__)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) {
    ec = std::error_code(errno, std::generic_category());
    return false;
  }
#endif
  // A file system without it: a hard link fails when the name is taken.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  // Nor hard links (the browser's folder, some removable disks): a look first, then the rename.
  std::error_code probe;
  if (errno == EEXIST || fs::exists(to, probe)) {
    ec = std::make_error_code(std::errc::file_exists);
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  ec = std::error_code(errno, std::generic_category());
  return false;
}

}  // namespace

Settings::~Settings() { Close(); }

void Settings::CloseDb() {
  for (sqlite3_stmt** st : {&_upsert, &_delete, &_begin, &_commit, &_rollback}) {
    sqlite3_finalize(*st);
    *st = nullptr;
  }
  if (_db) sqlite3_close(_db);
  _db = nullptr;
}

void Settings::Close() {
  if (_open && !_readOnly) HandOver();
  if (_writer.joinable()) {
    {
      std::lock_guard lk(_mutex);
      _stop = true;
    }
    _wake.notify_all();
    _writer.join();
  } else if (_open && !_readOnly) {
    RunOnce();  // one last try for values a failing disk kept back
    if (_db && !_path.empty() && _pending.empty()) Checkpoint();
  }
  // Everything is in the store: nothing needs reading back at the next start.
  if (_recent.IsMapped() && _pending.empty()) _recent.Restart({});
  _recent.Close();
  CloseDb();
  _open = false;
  _readOnly = false;
  _threaded = false;
  _stop = false;
  _values.clear();
  _loaded.clear();
  _pending.clear();
  _group.clear();
  _recentUnsaved.clear();
  _runChanges.clear();
  _problem.clear();
  _notice.clear();
  _fileDamaged = false;
  _fileUnread = false;
  _lateReady = false;
  _mirror.clear();
  _handedSeq = _triedSeq = _durableWanted = _durableSeq = _durableTried = _failedSeq = 0;
  _committedSeq = 0;
}

bool Settings::LoadValues(sqlite3* db, std::string& error, int& code, std::map<std::string, int, std::less<>>& out) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    error = sqlite3_errmsg(db);
    code = rc;
    return false;
  }
  std::map<std::string, int, std::less<>> values;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const unsigned char* key = sqlite3_column_text(st, 0);
    if (!key) continue;
    std::string name = reinterpret_cast<const char*>(key);
    if (sqlite3_column_type(st, 1) != SQLITE_INTEGER) {
      Log::Warning("Settings: stored " + Log::Escape(name, 80) + " is not a whole number; it reads as absent");
      continue;
    }
    sqlite3_int64 v = sqlite3_column_int64(st, 1);
    int clamped = static_cast<int>(std::clamp<sqlite3_int64>(v, INT_MIN, INT_MAX));
    if (clamped != v)
      Log::Warning("Settings: stored " + Log::Escape(name, 80) + " = " + std::to_string(v) +
                   " is out of the 32-bit range; " + std::to_string(clamped) + " is used");
    values[std::move(name)] = clamped;
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db);
    code = rc;
    sqlite3_finalize(st);
    return false;
  }
  sqlite3_finalize(st);
  out = std::move(values);
  return true;
}

Settings::OpenOutcome Settings::OpenFile(bool loadValues, std::string& error) {
  CloseDb();
  const char* file = _path.empty() ? ":memory:" : _path.c_str();
  bool existed = !_path.empty() && fs::exists(_path);
  int rc = sqlite3_open_v2(file, &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  auto fail = [&](int code, bool damaged) {
    error = damaged ? (error.empty() ? std::string(sqlite3_errstr(code)) : error) : ReasonOf(_db, code);
    CloseDb();
    return damaged ? OpenOutcome::Damaged : OpenOutcome::DiskFailing;
  };
  if (rc != SQLITE_OK) return fail(rc, false);
  sqlite3_extended_result_codes(_db, 1);
  sqlite3_busy_timeout(_db, 2000);
  sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // A file the system only lets us read is opened read-only without an error.
  if (sqlite3_db_readonly(_db, "main") == 1) return fail(SQLITE_READONLY, false);
  std::string why;
  // A newer game's store is read but never judged by this game's idea of its shape.
  int version = 0;
  {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(_db, "PRAGMA user_version", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) version = sqlite3_column_int(st, 0);
      if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    if (rc == SQLITE_OK && version > kVersion) {
      error = "the settings file is from a newer version of the game (layout " + std::to_string(version) + ")";
      CloseDb();
      return OpenOutcome::Newer;
    }
  }
  // Judge the file before changing anything in it: damage, then the table's shape.
  sqlite3_stmt* check = nullptr;
  rc = sqlite3_prepare_v2(_db, "PRAGMA quick_check", -1, &check, nullptr);
  if (rc == SQLITE_OK) {
    int step = sqlite3_step(check);
    if (step == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(check, 0);
      if (!text || std::string(reinterpret_cast<const char*>(text)) != "ok") {
        sqlite3_finalize(check);
        error = "the file failed its integrity check";
        return fail(SQLITE_CORRUPT, true);
      }
    } else {
      rc = step;
    }
    sqlite3_finalize(check);
  }
  if (rc != SQLITE_OK && rc != SQLITE_ROW) {
    error = sqlite3_errmsg(_db);
    return fail(rc, IsDamage(rc));
  }
  bool hasTable = false;
  {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'settings'", -1, &st,
                            nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(st);
      hasTable = rc == SQLITE_ROW;
      if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_OK) {
      error = sqlite3_errmsg(_db);
      return fail(rc, IsDamage(rc));
    }
  }
  int code = SQLITE_OK;
  // Values are read before the shape is judged: a table that can't take our writes still
  // gives what it holds to the new store.
  bool loaded = false;
  if (loadValues && hasTable) {
    loaded = LoadValues(_db, why, code, _loaded);
    if (!loaded && (code & 0xff) != SQLITE_ERROR) {
      error = why;
      return fail(code, IsDamage(code));
    }
  }
  if (loadValues && !hasTable) _loaded.clear();
  // A table of another shape is not a settings store. The trial write is rolled back, so it
  // never reaches the disk.
  if (hasTable) {
    bool ok = loaded || !loadValues;
    std::string shape;
    if (ok) {
      sqlite3_stmt* st = nullptr;
      rc = sqlite3_prepare_v2(_db, "SELECT key, value FROM settings LIMIT 0", -1, &st, nullptr);
      sqlite3_finalize(st);
      ok = rc == SQLITE_OK;
      if (!ok) shape = sqlite3_errmsg(_db);
    } else {
      shape = why;
    }
    if (ok && ExecCode(_db, "BEGIN", shape) == SQLITE_OK) {
      rc = ExecCode(_db, "INSERT INTO settings (key, value) VALUES (char(1), 0) ON CONFLICT(key) DO NOTHING", shape);
      std::string ignored;
      if (!sqlite3_get_autocommit(_db)) ExecCode(_db, "ROLLBACK", ignored);
      // Only a refusal of the row itself tells the shape; a busy or failing disk does not.
      int primary = rc & 0xff;
      ok = primary != SQLITE_CONSTRAINT && primary != SQLITE_ERROR && primary != SQLITE_MISMATCH;
    }
    if (!ok) {
      error = "not a settings store (" + shape + ")";
      return fail(rc == SQLITE_OK ? SQLITE_ERROR : rc, true);
    }
  }
  rc = ExecCode(_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0;", why);
  if (rc == SQLITE_OK)
    rc = ExecCode(_db, "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)", why);
  if (rc == SQLITE_OK && version < kVersion)
    rc = ExecCode(_db, ("PRAGMA user_version = " + std::to_string(kVersion)).c_str(), why);
  if (rc != SQLITE_OK) {
    error = why;
    return fail(rc, IsDamage(rc));
  }
  struct Prepared {
    sqlite3_stmt** st;
    const char* sql;
  };
  for (Prepared p : {Prepared{&_upsert, "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
                     Prepared{&_delete, "DELETE FROM settings WHERE key = ?1"},
                     Prepared{&_begin, "BEGIN IMMEDIATE"}, Prepared{&_commit, "COMMIT"},
                     Prepared{&_rollback, "ROLLBACK"}}) {
    rc = sqlite3_prepare_v3(_db, p.sql, -1, SQLITE_PREPARE_PERSISTENT, p.st, nullptr);
    if (rc != SQLITE_OK) {
      error = sqlite3_errmsg(_db);
      return fail(rc, true);  // a table of another shape
    }
  }
  sqlite3_wal_hook(_db, WalHook, &_journalFrames);
  std::error_code ec;
  auto journal = _path.empty() ? 0 : fs::file_size(_path + "-wal", ec);
  _journalFrames = ec ? 0 : static_cast<int>(journal / (4096 + 24));
  // A new store's table goes into the file itself and onto the disk at once: until then it
  // would live only in the journal, which a power cut may take.
  if ((!hasTable || _journalFrames >= kJournalFrames) && !_path.empty()) {
    Checkpoint();
    if (!existed) SyncFolder(_path);
  }
  return OpenOutcome::Ok;
}

bool Settings::ReadOnlyLoad(std::string& error, bool& damaged) {
  std::error_code ec;
  auto size = fs::file_size(_path, ec);
  if (ec || size == 0) return true;  // nothing stored yet
  // Read-only first (sees the journal when it can); a folder where even the journal's index
  // can't be made falls back to reading the main file as it is.
  for (const char* query : {"mode=ro", "immutable=1"}) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(UriOf(_path, query).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_extended_result_codes(db, 1);
      std::string why;
      int code = SQLITE_OK;
      bool ok = LoadValues(db, why, code, _loaded);
      sqlite3_close(db);
      // Without our table there is nothing to read; the shape is judged once it can be fixed.
      if (ok || (code & 0xff) == SQLITE_ERROR) return true;
      if (IsDamage(code)) {
        damaged = true;
        error = why;
        return false;
      }
      error = why;
    } else {
      error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      sqlite3_close(db);
    }
  }
  return false;
}

void Settings::MoveAside(const std::string& why) {
  CloseDb();
  std::error_code ec;
  std::string aside;
  // The journal goes with its file, and first: left behind, it would be replayed into the new
  // store. Neither takes a name that is already there.
  bool hasWal = fs::exists(_path + "-wal", ec);
  bool moved = false;
  ec = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < 1000 && !moved; ++attempt) {
    aside = AsideName(_path, attempt);
    std::error_code probe;
    if (fs::exists(aside, probe) || fs::exists(aside + "-wal", probe)) continue;
    if (hasWal && !RenameNew(_path + "-wal", aside + "-wal", ec)) {
      if (ec == std::errc::file_exists) continue;
      break;
    }
    moved = RenameNew(_path, aside, ec);
    if (moved) break;
    std::error_code back;
    if (hasWal) RenameNew(aside + "-wal", _path + "-wal", back);
    if (ec != std::errc::file_exists) break;
  }
  if (!moved) {
    if (!_fileDamaged)
      Log::Warning("Settings store " + _path + " could not be read (" + why + ") and could not be moved aside (" +
                   ec.message() + "); it is left as it is and play goes on with settings that are not saved");
    _fileDamaged = true;
    return;
  }
  fs::remove(_path + "-shm", ec);  // only an index of the journal
  _fileDamaged = false;
  Log::Warning("Settings store " + _path + " could not be read (" + why + "); it was moved to " + aside +
               " and play goes on with " + (_loaded.empty() ? "empty settings" : "the values it held"));
}

void Settings::CheckJournal() {
  std::string damage = JournalDamage(_path + "-wal");
  if (damage.empty()) return;
  std::string notice = "The settings journal was damaged: the last changes saved before this start may be lost";
  {
    std::lock_guard lk(_mutex);
    _notice = notice;
  }
  Log::Warning(notice + " (" + _path + "-wal: " + damage + ")");
}

void Settings::OpenReadOnly(const std::string& reason, bool readRecent) {
  CloseDb();
  _readOnly = true;
  std::string readError;
  bool damaged = false;
  _loaded.clear();
  if (!ReadOnlyLoad(readError, damaged))
    Log::Warning("Settings store " + _path + " could not be read (" + readError + "); play goes on with empty settings");
  _values = _loaded;
  // The copy that saves may hold changes its writer has not committed yet.
  if (readRecent)
    for (auto& c : RecentChanges::ReadBack(_path + "-lock")) {
      if (c.value) _values[c.key] = *c.value;
      else _values.erase(c.key);
    }
  _recent.Close();
  std::lock_guard lk(_mutex);
  _problem = reason;
  Log::Warning(std::string(kProblemPrefix) + reason + " (settings file " + _path +
               "); play goes on and nothing is saved this run");
}

void Settings::Open(const std::string& path) {
  Close();
  _path = path;
  _open = true;
  _threaded = kThreads && !path.empty();  // a store in memory has no disk to wait on
  if (!path.empty()) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::string lockError;
    RecentChanges::Lock lock = _recent.Open(path + "-lock", lockError);
    if (lock == RecentChanges::Lock::HeldByAnother) {
      OpenReadOnly("another copy of the game is using this data folder", true);
      return;
    }
    if (lock == RecentChanges::Lock::Held) {
      CheckJournal();  // nobody else writes here now
      if (!_recent.IsMapped() && kThreads)
        Log::Warning("Settings: the file of recent changes " + path + "-lock can't be kept (" + lockError +
                     "); a crash may lose the change made just before it");
    }
  }
  std::vector<RecentChanges::Change> recent =
      _recent.IsMapped() ? _recent.ReadBack() : (path.empty() ? std::vector<RecentChanges::Change>{}
                                                              : RecentChanges::ReadBack(path + "-lock"));
  std::string error;
  _loaded.clear();
  OpenOutcome outcome = OpenFile(true, error);
  if (outcome == OpenOutcome::Newer) {
    OpenReadOnly(error, false);
    return;
  }
  if (outcome != OpenOutcome::Ok && path.empty()) {
    Log::Error("Settings store could not be created in memory: " + error);
  } else if (outcome != OpenOutcome::Ok) {
    bool moveAside = outcome == OpenOutcome::Damaged;
    if (outcome == OpenOutcome::DiskFailing) {
      // The file may be fine: read what it holds and play on with it, writing nothing.
      std::string readError;
      bool damaged = false;
      if (ReadOnlyLoad(readError, damaged)) {
        ReportProblem(error);
      } else if (!damaged) {
        Log::Warning("Settings store " + path + " could not be read either (" + readError +
                     "); play goes on with empty settings and the file is left as it is");
        _fileUnread = true;  // read it first once the disk answers again
        ReportProblem(error);
      } else {
        error = readError;
        moveAside = true;
      }
    }
    if (moveAside) {
      MoveAside(error);
      if (_fileDamaged) {
        ReportProblem("the settings file is damaged and can't be moved aside");
      } else {
        std::map<std::string, int, std::less<>> carried = std::move(_loaded);
        std::string again;
        if (OpenFile(false, again) != OpenOutcome::Ok) ReportProblem(again);
        _loaded = std::move(carried);
        // What could be read of the old file belongs in the new one.
        for (auto& [key, value] : _loaded) _pending[key] = value;
      }
    }
  }
  _values = _loaded;
  if (_fileUnread) _runChanges.clear();
  if (!recent.empty()) {
    // The last run ended before its writer committed these.
    for (auto& c : recent) {
      if (c.value) _values[c.key] = *c.value;
      else _values.erase(c.key);
      _pending[c.key] = c.value;
      if (_fileUnread) _runChanges[c.key] = c.value;
    }
    Log::Info("Settings: " + std::to_string(recent.size()) + " change(s) the store did not hold yet were read back from " +
              path + "-lock");
  }
  std::vector<RecentChanges::Change> unsaved;
  for (auto& [key, value] : _pending) unsaved.push_back({key, value});
  if (!_pending.empty()) _handedSeq = 1;
  if (_recent.IsMapped()) {
    _recent.Restart(unsaved);
    for (auto& c : unsaved) _recentUnsaved.push_back({_handedSeq, c});
  }
  for (auto& [key, value] : _values) _mirror[key] = value;
  if (_threaded) _writer = std::thread(&Settings::WriterLoop, this);
  else if (!_pending.empty()) RunOnce();
}

void Settings::ReportProblem(const std::string& reason) {
  std::string log;
  {
    std::lock_guard lk(_mutex);
    if (_problem.empty())
      log = std::string(kProblemPrefix) + reason + " (settings file " + _path +
            "); play goes on and the game keeps trying to save";
    _problem = reason;
  }
  if (!log.empty()) Log::Warning(log);
}

void Settings::AdoptLateValues() const {
  if (!_lateReady.load()) return;
  std::lock_guard lk(_mutex);
  _values = _loaded;
  for (auto& [key, value] : _runChanges) {
    if (value) _values[key] = *value;
    else _values.erase(key);
  }
  _runChanges.clear();
  _lateReady = false;
}

int Settings::GetInt(std::string_view key, int defaultValue) const {
  if (!_open) const_cast<Settings*>(this)->Open(_path);
  AdoptLateValues();
  auto it = _values.find(key);
  return it == _values.end() ? defaultValue : it->second;
}

bool Settings::HasKey(std::string_view key) const {
  if (!_open) const_cast<Settings*>(this)->Open(_path);
  AdoptLateValues();
  return _values.find(key) != _values.end();
}

void Settings::SetInt(const std::string& key, int value) { Write(key, value); }
void Settings::DeleteKey(const std::string& key) { Write(key, std::nullopt); }

void Settings::DeleteAll() {
  if (!_open) Open(_path);
  AdoptLateValues();
  {
    Batch batch(*this);
    std::vector<std::string> keys;
    for (auto& [key, value] : _values) keys.push_back(key);
    for (auto& key : keys) Write(key, std::nullopt);
  }
}

void Settings::Write(const std::string& key, std::optional<int> value) {
  if (!_open) Open(_path);
  AdoptLateValues();
  auto known = _values.find(key);
  if (value) {
    if (known != _values.end()) known->second = *value;
    else _values.emplace(key, *value);
  } else if (known != _values.end()) {
    _values.erase(known);
  }
  if (_readOnly) return;
  if (_fileUnread) _runChanges[key] = value;
  _group.push_back({key, value});
  if (_batchDepth == 0) HandOver();
}

Settings::Batch::Batch(Settings& settings) : _settings(settings) { ++_settings._batchDepth; }

Settings::Batch::~Batch() {
  if (--_settings._batchDepth == 0) _settings.HandOver();
}

void Settings::KeepRecent(const std::vector<RecentChanges::Change>& group) {
  if (!_recent.IsMapped()) return;
  uint64_t seq = _handedSeq + 1;
  uint64_t committed = _committedSeq.load();
  std::erase_if(_recentUnsaved, [&](const auto& entry) { return entry.first <= committed; });
  if (_recent.Append(group)) {
    for (auto& c : group) _recentUnsaved.push_back({seq, c});
    return;
  }
  // The live half is full: the other one starts with what the store does not hold yet.
  Changes net;
  for (auto& [s, c] : _recentUnsaved) net[c.key] = c.value;
  for (auto& c : group) net[c.key] = c.value;
  std::vector<RecentChanges::Change> unsaved;
  for (auto& [key, value] : net) unsaved.push_back({key, value});
  if (_recent.Restart(unsaved)) {
    _recentUnsaved.clear();
    for (auto& c : unsaved) _recentUnsaved.push_back({seq, c});
    return;
  }
  if (!_recentWarned)
    Log::Warning("Settings: too many unsaved changes to keep in " + _path +
                 "-lock; a crash before the disk takes them again may lose some");
  _recentWarned = true;
}

void Settings::HandOver() {
  if (_group.empty()) return;
  KeepRecent(_group);
  {
    std::lock_guard lk(_mutex);
    for (auto& c : _group) _pending[c.key] = c.value;
    ++_handedSeq;
  }
  _group.clear();
  if (_threaded) _wake.notify_one();
  else RunOnce();
}

Settings::Ticket Settings::RequestDurable() {
  if (!_open) Open(_path);
  if (_batchDepth == 0) HandOver();
  Ticket ticket;
  {
    std::lock_guard lk(_mutex);
    ticket = _handedSeq;
    if (ticket > _durableSeq) _durableWanted = std::max(_durableWanted, ticket);
  }
  if (_threaded) _wake.notify_one();
  else RunOnce();
  return ticket;
}

Settings::Sync Settings::Durability(Ticket ticket) const {
  std::lock_guard lk(_mutex);
  if (_readOnly) return Sync::Failed;  // nothing is written this run
  if (_durableSeq >= ticket) return Sync::Done;
  if (_failedSeq >= ticket) return Sync::Failed;
  return Sync::Pending;
}

Settings::Sync Settings::WaitDurable(Ticket ticket, std::chrono::milliseconds timeout) const {
  std::unique_lock lk(_mutex);
  _done.wait_for(lk, timeout, [&] { return _readOnly || !_threaded || _durableSeq >= ticket || _failedSeq >= ticket; });
  lk.unlock();
  return Durability(ticket);
}

std::string Settings::SaveProblem() const {
  std::lock_guard lk(_mutex);
  return _problem;
}

std::string Settings::Notice() const {
  std::lock_guard lk(_mutex);
  return _notice;
}

bool Settings::HasUnsavedValues() const {
  std::lock_guard lk(_mutex);
  return !_group.empty() || !_pending.empty() || _writing || _committedSeq.load() < _handedSeq;
}

bool Settings::WaitUntilWritten(std::chrono::milliseconds timeout) const {
  std::unique_lock lk(_mutex);
  uint64_t target = _handedSeq;
  _done.wait_for(lk, timeout, [&] { return _readOnly || !_threaded || (_triedSeq >= target && !_writing && !_retryNow); });
  return _committedSeq.load() >= target && _pending.empty();
}

void Settings::BetweenScenes() {
  if (!_open || _readOnly) return;
  HandOver();
  {
    std::lock_guard lk(_mutex);
    if (_pending.empty()) return;
    _retryNow = true;
  }
  if (_threaded) _wake.notify_one();
  else RunOnce();
}

void Settings::SetAfterCommit(std::function<void()> callback) {
  std::lock_guard lk(_mutex);
  _afterCommit = std::move(callback);
}

void Settings::WriterLoop() {
  std::unique_lock lk(_mutex);
  auto retryAt = std::chrono::steady_clock::time_point::max();
  for (;;) {
    auto work = [&] {
      return _stop || _retryNow || _handedSeq > _triedSeq ||
             (_durableWanted > _durableSeq && _durableWanted > _durableTried);
    };
    if (retryAt == std::chrono::steady_clock::time_point::max()) _wake.wait(lk, work);
    else _wake.wait_until(lk, retryAt, work);
    bool last = _stop;
    bool retrying = std::chrono::steady_clock::now() >= retryAt;
    _retryNow = false;
    uint64_t seq = _handedSeq;
    bool durable = _durableWanted > _durableSeq;
    if (_pending.empty() && !durable && !retrying) {
      _triedSeq = seq;
      _done.notify_all();
      if (last) break;
      continue;
    }
    Changes changes = std::move(_pending);
    _pending.clear();
    _writing = true;
    lk.unlock();
    std::string error;
    bool ok = WriteOut(changes, durable, error);
    std::function<void()> after;
    std::string log;
    lk.lock();
    if (durable) _durableTried = seq;
    if (ok) {
      _committedSeq = seq;
      if (durable || _path.empty()) _durableSeq = seq;
      if (!_problem.empty() && _pending.empty()) {
        log = "Progress is saved again in " + _path;
        _problem.clear();
      }
      retryAt = std::chrono::steady_clock::time_point::max();
      if (!changes.empty()) after = _afterCommit;
    } else {
      for (auto& [key, value] : changes) _pending.try_emplace(key, value);  // newer hand-overs win
      _failedSeq = seq;
      if (_problem.empty())
        log = std::string(kProblemPrefix) + error + " (settings file " + _path +
              "); play goes on and the game keeps trying to save";
      _problem = error;
      retryAt = std::chrono::steady_clock::now() + kRetryEvery;
    }
    // Told before the round counts as done, so whoever waits for it finds the log written.
    if (!log.empty() || after) {
      lk.unlock();
      if (!log.empty()) ok ? Log::Info(log) : Log::Warning(log);
      if (after) after();
      lk.lock();
    }
    _writing = false;
    _triedSeq = seq;
    _done.notify_all();
    if (last) break;
  }
  // A clean exit leaves the journal folded into the file.
  bool clean = _pending.empty();
  lk.unlock();
  if (clean && _db && !_path.empty()) Checkpoint();
}

void Settings::RunOnce() {
  // The same round as the writer's, on the calling thread.
  std::unique_lock lk(_mutex);
  uint64_t seq = _handedSeq;
  bool durable = _durableWanted > _durableSeq;
  Changes changes = std::move(_pending);
  _pending.clear();
  lk.unlock();
  std::string error;
  bool ok = changes.empty() && !durable ? true : WriteOut(changes, durable, error);
  std::function<void()> after;
  std::string log;
  lk.lock();
  _triedSeq = seq;
  if (durable) _durableTried = seq;
  if (ok) {
    _committedSeq = seq;
    if (durable || _path.empty()) _durableSeq = seq;
    if (!_problem.empty()) {
      log = "Progress is saved again in " + _path;
      _problem.clear();
    }
    if (!changes.empty()) after = _afterCommit;
  } else {
    for (auto& [key, value] : changes) _pending.try_emplace(key, value);
    _failedSeq = seq;
    if (_problem.empty())
      log = std::string(kProblemPrefix) + error + " (settings file " + _path +
            "); play goes on and the game keeps trying to save";
    _problem = error;
  }
  lk.unlock();
  if (!log.empty()) ok ? Log::Info(log) : Log::Warning(log);
  if (after) after();
}

int Settings::Step(std::string_view key, std::optional<int> value) {
  sqlite3_stmt* st = value ? _upsert : _delete;
  sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  if (value) sqlite3_bind_int64(st, 2, *value);
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return rc;
}

int Settings::Commit(const Changes& changes) {
  bool several = changes.size() > 1;
  auto run = [&](sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc;
  };
  auto failed = [&](int rc) {
    if (!sqlite3_get_autocommit(_db)) run(_rollback);
    return rc;
  };
  int rc;
  if (several && (rc = run(_begin)) != SQLITE_DONE) return failed(rc);
  for (auto& [key, value] : changes)
    if ((rc = Step(key, value)) != SQLITE_DONE) return failed(rc);
  if (several && (rc = run(_commit)) != SQLITE_DONE) return failed(rc);
  return SQLITE_DONE;
}

int Settings::Checkpoint() {
  // Everything goes into the main file (synced) and the journal starts over, empty.
  int rc = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  if (rc == SQLITE_OK) _journalFrames = 0;
  return rc;
}

bool Settings::SyncJournal(std::string& error) {
  if (_path.empty()) return true;
  sqlite3_file* journal = nullptr;
  int rc = sqlite3_file_control(_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal);
  if (rc == SQLITE_OK && journal && journal->pMethods) rc = journal->pMethods->xSync(journal, SQLITE_SYNC_NORMAL);
  if (rc == SQLITE_OK) return true;
  error = ReasonOf(_db, rc);
  return false;
}

bool Settings::WriteOut(const Changes& handed, bool durable, std::string& error) {
  for (auto& [key, value] : handed) _mirror[key] = value;
  const Changes* changes = &handed;
  if (!_db) {
    // The disk failed earlier: see whether it takes writes again.
    if (_fileDamaged) MoveAside("the file is damaged");
    if (_fileDamaged) {
      error = "the settings file is damaged and can't be moved aside";
      return false;
    }
    bool unread = _fileUnread;
    std::map<std::string, int, std::less<>> before = _loaded;
    OpenOutcome outcome = OpenFile(unread, error);
    if (outcome == OpenOutcome::Damaged) {
      MoveAside(error);
      if (_fileDamaged) {
        error = "the settings file is damaged and can't be moved aside";
        return false;
      }
      if (OpenFile(false, error) != OpenOutcome::Ok) return false;
      changes = &_mirror;  // the new file gets every value, not only the newest changes
    } else if (outcome == OpenOutcome::Newer) {
      _loaded = std::move(before);
      return false;  // a newer game took the folder over; it is left to it
    } else if (outcome != OpenOutcome::Ok) {
      return false;
    }
    if (unread) {
      // What the file held is known at last; this run's changes go on top of it.
      Changes mirror;
      for (auto& [key, value] : _loaded) mirror[key] = value;
      for (auto& [key, value] : _mirror) mirror[key] = value;
      _mirror = std::move(mirror);
      std::lock_guard lk(_mutex);
      _fileUnread = false;
      _lateReady = true;
    }
  }
  int rc = changes->empty() ? SQLITE_DONE : Commit(*changes);
  // A full disk may only be full of our own journal: folding it into the file frees it.
  if ((rc & 0xff) == SQLITE_FULL && Checkpoint() == SQLITE_OK) rc = Commit(*changes);
  if (rc != SQLITE_DONE) {
    error = ReasonOf(_db, rc);
    if (IsDamage(rc)) CloseDb();  // reopened, judged and moved aside at the next try
    return false;
  }
  if (_journalFrames >= kJournalFrames) Checkpoint();
  return !durable || SyncJournal(error);
}

}  // namespace engine
