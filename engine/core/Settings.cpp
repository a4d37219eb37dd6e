#include "engine/core/Settings.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>

#include "engine/core/Log.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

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

int ClampToInt(sqlite3_int64 v) { return static_cast<int>(std::clamp<sqlite3_int64>(v, INT_MIN, INT_MAX)); }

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
  if (primary == SQLITE_FULL || err == ENOSPC || err == EDQUOT) return "the disk is full";
  if (primary == SQLITE_READONLY || err == EROFS || err == EACCES || err == EPERM)
    return "the data folder is read-only";
  if (primary == SQLITE_CANTOPEN) return "the settings file can't be opened";
  return std::string("the disk reports an error (") + sqlite3_errstr(rc) + ")";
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
  if (_open) Flush();  // one last try for values a failing disk kept back
  CloseDb();
  _open = false;
  _values.clear();
  _pending.clear();
  _problem.clear();
  _fileDamaged = false;
  _fileUnread = false;
}

bool Settings::LoadValues(sqlite3* db, std::string& error, int& code) {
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
    if (key) values[reinterpret_cast<const char*>(key)] = ClampToInt(sqlite3_column_int64(st, 1));
  }
  if (rc != SQLITE_DONE) {
    error = sqlite3_errmsg(db);
    code = rc;
    sqlite3_finalize(st);
    return false;
  }
  sqlite3_finalize(st);
  _values = std::move(values);
  return true;
}

Settings::OpenOutcome Settings::OpenFile(bool loadValues, std::string& error) {
  CloseDb();
  const char* file = _path.empty() ? ":memory:" : _path.c_str();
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
  // A table of another shape is not a settings store.
  if (hasTable) {
    for (const char* probe : {"SELECT key, value FROM settings LIMIT 0",
                              "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO NOTHING"}) {
      sqlite3_stmt* st = nullptr;
      rc = sqlite3_prepare_v2(_db, probe, -1, &st, nullptr);
      sqlite3_finalize(st);
      if (rc != SQLITE_OK) {
        error = std::string("not a settings store (") + sqlite3_errmsg(_db) + ")";
        return fail(rc, IsDamage(rc) || (rc & 0xff) == SQLITE_ERROR);
      }
    }
  }
  int code = SQLITE_OK;
  if (loadValues && hasTable && !LoadValues(_db, why, code)) {
    error = why;
    return fail(code, IsDamage(code));
  }
  if (loadValues && !hasTable) _values.clear();
  // Checkpoints run between scenes (BetweenScenes), never inside a write of the game.
  rc = ExecCode(_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0;", why);
  if (rc == SQLITE_OK)
    rc = ExecCode(_db, "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)", why);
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
  // The journal is kept between runs and only folded into the file between scenes: a journal
  // that starts over syncs the disk on its first write, which must not be a write of the game.
  std::error_code ec;
  auto journal = _path.empty() ? 0 : fs::file_size(_path + "-wal", ec);
  _commitsSinceCheckpoint = ec ? 0 : static_cast<int>(journal / 4096);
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
      bool ok = LoadValues(db, why, code);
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
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
  std::string aside = _path + ".corrupt-" + std::to_string(stamp);
  std::error_code ec;
  // The journal goes with its file: left behind, it would be replayed into the new store.
  bool hasWal = fs::exists(_path + "-wal", ec);
  if (hasWal) fs::rename(_path + "-wal", aside + "-wal", ec);
  if (!ec) fs::rename(_path, aside, ec);
  if (ec) {
    std::error_code back;
    if (hasWal) fs::rename(aside + "-wal", _path + "-wal", back);
    if (!_fileDamaged)
      Log::Warning("Settings store " + _path + " could not be read (" + why + ") and could not be moved aside (" +
                   ec.message() + "); it is left as it is and play goes on with settings that are not saved");
    _fileDamaged = true;
    return;
  }
  fs::remove(_path + "-shm", ec);  // only an index of the journal
  _fileDamaged = false;
  Log::Warning("Settings store " + _path + " could not be read (" + why + "); it was moved to " + aside +
               " and play goes on with empty settings");
  // Whatever is in memory now belongs in the new file.
  for (auto& [key, value] : _values) _pending[key] = value;
}

void Settings::Open(const std::string& path) {
  CloseDb();
  _path = path;
  _open = true;
  _values.clear();
  _pending.clear();
  _problem.clear();
  _fileDamaged = false;
  _fileUnread = false;
  if (!path.empty()) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
  }
  std::string error;
  OpenOutcome outcome = OpenFile(true, error);
  if (outcome == OpenOutcome::Ok) return;
  if (path.empty()) {
    Log::Error("Settings store could not be created in memory: " + error);
    return;
  }
  if (outcome == OpenOutcome::DiskFailing) {
    // The file may be fine: read what it holds and play on with it, writing nothing.
    std::string readError;
    bool damaged = false;
    if (ReadOnlyLoad(readError, damaged)) {
      ReportProblem(error);
      return;
    }
    if (!damaged) {
      Log::Warning("Settings store " + path + " could not be read either (" + readError +
                   "); play goes on with empty settings and the file is left as it is");
      _fileUnread = true;  // read it first once the disk answers again
      ReportProblem(error);
      return;
    }
    error = readError;
  }
  MoveAside(error);
  if (_fileDamaged) {
    ReportProblem("the settings file is damaged and can't be moved aside");
    return;
  }
  std::string again;
  if (OpenFile(true, again) != OpenOutcome::Ok) ReportProblem(again);
}

void Settings::ReportProblem(const std::string& reason) {
  if (_problem.empty())
    Log::Warning(std::string(kProblemPrefix) + reason + " (settings file " + _path +
                 "); play goes on and every change tries again to save");
  _problem = reason;
}

int Settings::GetInt(const std::string& key, int defaultValue) const {
  if (!_open) const_cast<Settings*>(this)->Open(_path);
  auto it = _values.find(key);
  return it == _values.end() ? defaultValue : it->second;
}

bool Settings::HasKey(const std::string& key) const {
  if (!_open) const_cast<Settings*>(this)->Open(_path);
  return _values.find(key) != _values.end();
}

void Settings::SetInt(const std::string& key, int value) { Write(key, value); }
void Settings::DeleteKey(const std::string& key) { Write(key, std::nullopt); }

void Settings::DeleteAll() {
  if (!_open) Open(_path);
  for (auto& [key, value] : _values) _pending[key] = std::nullopt;
  _values.clear();
  Flush();
}

void Settings::Write(const std::string& key, std::optional<int> value) {
  if (!_open) Open(_path);
  auto known = _values.find(key);
  if (value) {
    if (known != _values.end()) known->second = *value;
    else _values.emplace(key, *value);
  } else if (known != _values.end()) {
    _values.erase(known);
  }
  // The usual case, a lone write on a healthy disk, commits straight from the arguments.
  if (_batchDepth == 0 && _pending.empty() && _db) {
    int rc = Step(key, value);
    if (rc == SQLITE_DONE) {
      AfterCommit();
      return;
    }
    _pending.emplace(key, value);
    ReportProblem(ReasonOf(_db, rc));
    return;
  }
  auto it = _pending.find(key);
  if (it != _pending.end()) it->second = value;
  else _pending.emplace(key, value);
  Flush();
}

Settings::Batch::Batch(Settings& settings) : _settings(settings) { ++_settings._batchDepth; }

Settings::Batch::~Batch() {
  if (--_settings._batchDepth == 0) _settings.Flush();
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

bool Settings::Commit(std::string& error) {
  bool several = _pending.size() > 1;
  auto run = [&](sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc;
  };
  auto failed = [&](int rc) {
    error = ReasonOf(_db, rc);
    if (!sqlite3_get_autocommit(_db)) run(_rollback);
    return false;
  };
  int rc;
  if (several && (rc = run(_begin)) != SQLITE_DONE) return failed(rc);
  for (auto& [key, value] : _pending)
    if ((rc = Step(key, value)) != SQLITE_DONE) return failed(rc);
  if (several && (rc = run(_commit)) != SQLITE_DONE) return failed(rc);
  return true;
}

int Settings::FreshJournal() {
  // Everything goes into the main file and the journal starts over. Its first frame after a
  // restart is synced to disk; writing one here keeps that sync out of the next SetInt.
  int rc = sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  std::string why;
  if (rc == SQLITE_OK) rc = ExecCode(_db, "PRAGMA user_version = 1", why);
  if (rc == SQLITE_OK) _commitsSinceCheckpoint = 0;
  return rc;
}

void Settings::BetweenScenes() {
  Flush();
  if (_db && _pending.empty() && _commitsSinceCheckpoint >= kCheckpointBetweenScenes) FreshJournal();
}

void Settings::AfterCommit() {
  // A game that never changes scene still keeps its journal bounded.
  if (++_commitsSinceCheckpoint >= kCheckpointAnyway) FreshJournal();
  if (!_problem.empty()) {
    Log::Info("Progress is saved again in " + _path);
    _problem.clear();
  }
  if (_afterCommit) _afterCommit();
}

void Settings::Flush() {
  if (_batchDepth > 0 || _pending.empty() || !_open) return;
  std::string error;
  if (!_db) {
    // The disk failed earlier: see whether it takes writes again.
    if (_fileDamaged) MoveAside("the file is damaged");
    if (_fileDamaged) {
      ReportProblem("the settings file is damaged and can't be moved aside");
      return;
    }
    OpenOutcome outcome = OpenFile(_fileUnread, error);
    if (outcome == OpenOutcome::Damaged) {
      MoveAside(error);
      if (_fileDamaged || OpenFile(false, error) != OpenOutcome::Ok) {
        ReportProblem(_fileDamaged ? "the settings file is damaged and can't be moved aside" : error);
        return;
      }
    } else if (outcome != OpenOutcome::Ok) {
      ReportProblem(error);
      return;
    }
    if (_fileUnread) {
      // What the file held is known at last; this run's changes go on top of it.
      _fileUnread = false;
      for (auto& [key, value] : _pending) {
        if (value) _values[key] = *value;
        else _values.erase(key);
      }
    }
  }
  if (!Commit(error)) {
    ReportProblem(error);
    return;
  }
  _pending.clear();
  AfterCommit();
}

}  // namespace engine
