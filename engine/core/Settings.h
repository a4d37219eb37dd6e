#pragma once
// The player's settings: integer values under string keys, in an SQLite file in the user data
// folder (WAL journal, synchronous=NORMAL). Every value lives in memory too, so reads never
// touch the disk and play never waits on a write:
//   - a write is copied into the folder's file of recent changes (RecentChanges) and handed to
//     the store's writer thread, which commits it; once SetInt returns the value survives a
//     killed process. The game thread never waits on the disk: commits, checkpoints and syncs
//     all run on the writer thread;
//   - writes made inside a Batch reach the file in one commit, all or none of them;
//   - the journal is folded into the file whenever it grows past kJournalFrames pages, and when
//     the disk is full; the first write of a new store and every change passed to
//     RequestDurable are synced to the disk, and Durability says when that is done;
//   - one copy of the game saves per data folder (settings.db-lock): another copy starts from
//     the newest values, plays on and saves nothing, and says so through SaveProblem();
//   - a store written by a newer version of the game (user_version above kVersion) is read,
//     never written or moved, and kept as it is, extra columns and tables with it;
//   - a file that SQLite reports damaged (SQLITE_CORRUPT, SQLITE_NOTADB) or that is not a
//     settings store is moved aside under a name no other file has (never overwritten) and play
//     starts with empty settings; a journal cut short or damaged is told in Notice();
//   - a folder that is full, read-only or failing leaves the file untouched: play goes on with
//     the values read, the problem is warned about once ("Progress can't be saved: <reason>",
//     also shown on screen through SaveProblem()), and the writer tries again every few seconds
//     and at every write to save all values still unsaved.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/RecentChanges.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class Settings {
 public:
  // The store's layout (user_version); a store of a higher version is from a newer game.
  static constexpr int kVersion = 1;
  // The journal is folded into the file once it holds this many pages (4 KiB each).
  static constexpr int kJournalFrames = 16;

  Settings() = default;
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // Opens (or creates) the store at `path`. An empty path keeps the store in memory.
  void Open(const std::string& path);
  // Saves what it can (the writer's last try), then closes.
  void Close();
  bool IsOpen() const { return _open; }
  const std::string& FilePath() const { return _path; }

  // Reads take a view, so asking for a long key in a frame builds no string.
  int GetInt(std::string_view key, int defaultValue = 0) const;
  void SetInt(const std::string& key, int value);
  bool HasKey(std::string_view key) const;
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

  // Asks for every write made so far to be synced to the disk; the ticket tells when it is.
  using Ticket = uint64_t;
  Ticket RequestDurable();
  enum class Sync { Pending, Done, Failed };
  // Failed: the store could not take it (SaveProblem() says why); the values stay in memory.
  Sync Durability(Ticket ticket) const;
  // Waits until the ticket is no longer Pending, or the timeout has passed.
  Sync WaitDurable(Ticket ticket, std::chrono::milliseconds timeout) const;

  // Why values can't reach the file right now ("the disk is full", ...); empty while saved.
  std::string SaveProblem() const;
  // Something the player should hear of once, though saving goes on (a damaged journal).
  std::string Notice() const;
  // Values set or deleted in memory that the file does not hold yet.
  bool HasUnsavedValues() const;
  // Another copy of the game, or a newer store: nothing is written this run.
  bool IsReadOnly() const { return _readOnly; }
  // Waits until the writer has tried every write made so far (and a retry asked for, if any);
  // true when all of them are saved.
  bool WaitUntilWritten(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // The engine calls this at every scene load: the writer tries again now with unsaved values.
  void BetweenScenes();

  // Runs on the writer thread after every commit that reached the file: the one place where a
  // committed write is known (a mirror of the store, for instance, syncs from here).
  void SetAfterCommit(std::function<void()> callback);

  static Settings& Get();
  static constexpr const char* kProblemPrefix = "Progress can't be saved: ";

 private:
  using Changes = std::map<std::string, std::optional<int>, std::less<>>;  // nullopt: deleted
  enum class OpenOutcome { Ok, Damaged, DiskFailing, Newer };

  // Game thread.
  void Write(const std::string& key, std::optional<int> value);
  void HandOver();
  void KeepRecent(const std::vector<RecentChanges::Change>& group);
  void AdoptLateValues() const;
  void OpenReadOnly(const std::string& reason, bool keepProblem);
  // Writer thread (or the game thread while the writer is not running).
  void WriterLoop();
  bool WriteOut(const Changes& changes, bool durable, std::string& error);
  OpenOutcome OpenFile(bool loadValues, std::string& error);
  bool LoadValues(sqlite3* db, std::string& error, int& code, std::map<std::string, int, std::less<>>& out);
  bool ReadOnlyLoad(std::string& error, bool& damaged);
  void MoveAside(const std::string& why);
  void CloseDb();
  int Step(std::string_view key, std::optional<int> value);
  int Commit(const Changes& changes);
  bool SyncJournal(std::string& error);
  int Checkpoint();
  void CheckJournal();
  void ReportProblem(const std::string& reason);
  void RunOnce();

  // Owned by the writer (the game thread only before it starts and after it ends).
  sqlite3* _db = nullptr;
  sqlite3_stmt* _upsert = nullptr;
  sqlite3_stmt* _delete = nullptr;
  sqlite3_stmt* _begin = nullptr;
  sqlite3_stmt* _commit = nullptr;
  sqlite3_stmt* _rollback = nullptr;
  bool _fileDamaged = false;  // SQLite reports the file damaged and it could not be moved aside
  bool _fileUnread = false;   // the disk failed even to read the file: it is read before writing
  int _journalFrames = 0;
  std::map<std::string, int, std::less<>> _loaded;  // what the file held, read at last
  std::map<std::string, std::optional<int>, std::less<>> _mirror;  // what the file should hold

  // Owned by the game thread.
  std::string _path;
  bool _open = false;
  bool _readOnly = false;
  mutable std::map<std::string, int, std::less<>> _values;
  std::vector<RecentChanges::Change> _group;  // this Batch's changes, in order
  int _batchDepth = 0;
  RecentChanges _recent;
  std::vector<std::pair<uint64_t, RecentChanges::Change>> _recentUnsaved;
  bool _recentWarned = false;
  mutable Changes _runChanges;  // kept while the file is unread, to lay over it once read

  // Shared, under _mutex.
  mutable std::mutex _mutex;
  mutable std::condition_variable _wake, _done;
  Changes _pending;
  uint64_t _handedSeq = 0, _triedSeq = 0, _durableWanted = 0, _durableSeq = 0, _durableTried = 0,
           _failedSeq = 0;
  std::atomic<uint64_t> _committedSeq{0};
  bool _writing = false;
  bool _stop = false;
  bool _retryNow = false;
  std::string _problem;
  std::string _notice;
  mutable std::atomic<bool> _lateReady{false};
  std::function<void()> _afterCommit;
  std::thread _writer;
  bool _threaded = false;
};

}  // namespace engine
