#pragma once
// The player's settings: integer values under string keys, in an SQLite file in the user data
// folder (WAL journal, synchronous=NORMAL). Every value lives in memory too, so reads never
// touch the disk and play never depends on a write succeeding:
//   - a write commits at once on the calling thread; once SetInt returns the value survives a
//     killed process (a power cut may lose the last commits, never the file);
//   - writes made inside a Batch reach the file in one commit, all or none of them;
//   - a file that SQLite reports damaged (SQLITE_CORRUPT, SQLITE_NOTADB) or that is not a
//     settings store is moved aside (never overwritten) and play starts with empty settings;
//   - a folder that is full, read-only or failing leaves the file untouched: play goes on with
//     the values read, the problem is warned about once ("Progress can't be saved: <reason>",
//     also shown on screen through SaveProblem()), and every later write tries again to save
//     all values still unsaved.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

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
  bool IsOpen() const { return _open; }
  const std::string& FilePath() const { return _path; }

  int GetInt(const std::string& key, int defaultValue = 0) const;
  void SetInt(const std::string& key, int value);
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();

  // Writes made while a Batch lives are committed together when the outermost one ends.
  class Batch {
   public:
    explicit Batch(Settings& settings);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    Settings& _settings;
  };

  // Why values can't reach the file right now ("the disk is full", ...); empty while saved.
  const std::string& SaveProblem() const { return _problem; }
  // Values set or deleted in memory that the file does not hold yet.
  bool HasUnsavedValues() const { return !_pending.empty(); }
  // The engine calls this at every scene load: it tries again to save unsaved values and, now
  // and then, folds the journal into the file (the one write that syncs the disk).
  void BetweenScenes();

  // Runs on the writing thread after every commit that reached the file: the one place where a
  // committed write is known (a mirror of the store, for instance, syncs from here).
  void SetAfterCommit(std::function<void()> callback) { _afterCommit = std::move(callback); }

  static Settings& Get();
  static constexpr const char* kProblemPrefix = "Progress can't be saved: ";

 private:
  enum class OpenOutcome { Ok, Damaged, DiskFailing };
  OpenOutcome OpenFile(bool loadValues, std::string& error);
  bool LoadValues(sqlite3* db, std::string& error, int& code);
  bool ReadOnlyLoad(std::string& error, bool& damaged);
  void MoveAside(const std::string& why);
  void CloseDb();
  void Write(const std::string& key, std::optional<int> value);
  void Flush();
  int Step(std::string_view key, std::optional<int> value);
  bool Commit(std::string& error);
  void AfterCommit();
  int FreshJournal();
  static constexpr int kCheckpointBetweenScenes = 200;
  static constexpr int kCheckpointAnyway = 5000;
  void ReportProblem(const std::string& reason);

  sqlite3* _db = nullptr;
  sqlite3_stmt* _upsert = nullptr;
  sqlite3_stmt* _delete = nullptr;
  sqlite3_stmt* _begin = nullptr;
  sqlite3_stmt* _commit = nullptr;
  sqlite3_stmt* _rollback = nullptr;
  std::string _path;
  bool _open = false;
  bool _fileDamaged = false;  // SQLite reports the file damaged and it could not be moved aside
  bool _fileUnread = false;   // the disk failed even to read the file: it is read before writing
  std::map<std::string, int, std::less<>> _values;
  std::map<std::string, std::optional<int>, std::less<>> _pending;  // nullopt: deleted
  int _batchDepth = 0;
  int _commitsSinceCheckpoint = 0;
  std::string _problem;
  std::function<void()> _afterCommit;
};

}  // namespace engine
