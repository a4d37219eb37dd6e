#pragma once
// The player's settings: integer values under string keys, in an SQLite file in the user data
// folder. Every write is committed at once, so a value survives a crash right after it is set.
// A store that cannot be read is moved aside (never silently overwritten) and play goes on with
// an empty store, with a warning naming both files.

#include <optional>
#include <string>

struct sqlite3;

namespace engine {

class Settings {
 public:
  Settings() = default;
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // Opens (or creates) the store at `path`. An empty path keeps the store in memory.
  void Open(const std::string& path);
  void Close();
  bool IsOpen() const { return _db != nullptr; }
  const std::string& FilePath() const { return _path; }

  int GetInt(const std::string& key, int defaultValue = 0) const;
  void SetInt(const std::string& key, int value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();

  static Settings& Get();

 private:
  bool TryOpen(const std::string& path, std::string& error);
  void EnsureOpen() const;
  sqlite3* _db = nullptr;
  std::string _path;
};

}  // namespace engine
