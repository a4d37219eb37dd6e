#include "engine/core/Settings.h"

#include <sqlite3.h>

#include <cassert>
#include <chrono>
#include <filesystem>

#include "engine/core/Log.h"

namespace engine {
namespace {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr); }
  ~Statement() { sqlite3_finalize(_stmt); }
  sqlite3_stmt* get() const { return _stmt; }
  explicit operator bool() const { return _stmt != nullptr; }

 private:
  sqlite3_stmt* _stmt = nullptr;
};

bool Exec(sqlite3* db, const char* sql, std::string& error) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    error = msg ? msg : sqlite3_errmsg(db);
    sqlite3_free(msg);
    return false;
  }
  return true;
}

}  // namespace

Settings::~Settings() { Close(); }

void Settings::Close() {
  if (_db) sqlite3_close(_db);
  _db = nullptr;
}

bool Settings::TryOpen(const std::string& path, std::string& error) {
  Close();
  const char* file = path.empty() ? ":memory:" : path.c_str();
  if (sqlite3_open_v2(file, &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    error = _db ? sqlite3_errmsg(_db) : "cannot open";
    Close();
    return false;
  }
  sqlite3_busy_timeout(_db, 2000);
  if (!Exec(_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", error) ||
      !Exec(_db, "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)", error)) {
    Close();
    return false;
  }
  // A table of the wrong shape, or a damaged file, shows up here.
  Statement check(_db, "PRAGMA quick_check");
  if (!check || sqlite3_step(check.get()) != SQLITE_ROW ||
      std::string(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0))) != "ok") {
    error = "the file failed its integrity check";
    Close();
    return false;
  }
  Statement probe(_db, "SELECT key, value FROM settings LIMIT 1");
  if (!probe) {
    error = sqlite3_errmsg(_db);
    Close();
    return false;
  }
  return true;
}

void Settings::Open(const std::string& path) {
  _path = path;
  if (!path.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  }
  std::string error;
  if (TryOpen(path, error)) return;
  if (path.empty()) {
    Log::Error("Settings store could not be created in memory: " + error);
    return;
  }
  // Keep the unreadable file for inspection and start over with an empty store.
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
  std::string aside = path + ".corrupt-" + std::to_string(stamp);
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  for (const char* suffix : {"-wal", "-shm"}) std::filesystem::rename(path + suffix, aside + suffix, ec);
  Log::Warning("Settings store " + path + " could not be read (" + error + "); it was moved to " + aside +
               " and play goes on with empty settings");
  std::string again;
  if (!TryOpen(path, again)) {
    Log::Error("Settings store " + path + " could not be created (" + again + "); settings are kept in memory");
    TryOpen("", again);
  }
}

void Settings::EnsureOpen() const {
  if (!_db) const_cast<Settings*>(this)->Open(_path);
}

int Settings::GetInt(const std::string& key, int defaultValue) const {
  EnsureOpen();
  if (!_db) return defaultValue;
  Statement st(_db, "SELECT value FROM settings WHERE key = ?1");
  if (!st) return defaultValue;
  sqlite3_bind_text(st.get(), 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.get()) == SQLITE_ROW) return static_cast<int>(sqlite3_column_int64(st.get(), 0));
  return defaultValue;
}

void Settings::SetInt(const std::string& key, int value) {
  EnsureOpen();
  if (!_db) return;
  Statement st(_db, "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  sqlite3_bind_text(st.get(), 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(st.get(), 2, value);
  if (sqlite3_step(st.get()) != SQLITE_DONE)
    Log::Error("Settings: could not store '" + key + "': " + sqlite3_errmsg(_db));
}

bool Settings::HasKey(const std::string& key) const {
  EnsureOpen();
  if (!_db) return false;
  Statement st(_db, "SELECT 1 FROM settings WHERE key = ?1");
  sqlite3_bind_text(st.get(), 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  return sqlite3_step(st.get()) == SQLITE_ROW;
}

void Settings::DeleteKey(const std::string& key) {
  EnsureOpen();
  if (!_db) return;
  Statement st(_db, "DELETE FROM settings WHERE key = ?1");
  sqlite3_bind_text(st.get(), 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_step(st.get());
}

void Settings::DeleteAll() {
  EnsureOpen();
  std::string error;
  if (_db) Exec(_db, "DELETE FROM settings", error);
}

}  // namespace engine
