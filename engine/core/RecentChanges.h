#pragma once
// The settings changes of the last moments, kept in a small file beside the store
// (settings.db-lock) that is mapped into memory. A write of the game costs one copy into the
// mapping and no call into the system, yet survives a killed process: the pages belong to the
// system's file cache, and the next start reads the changes back on top of the store. The
// store's writer thread commits them to SQLite a moment later; a power cut is the store's
// business (wins are synced there).
//
// The file is also the data folder's lock: the copy of the game that holds it (flock) is the
// one that saves; another copy plays on without saving and reads it to start from the newest
// progress.
//
// Layout: two halves of kHalf bytes. Each opens with a header {magic, generation, checksum};
// records follow it {checksum, key length, kind, last of its group, generation, value, key},
// each padded to 8 bytes. A record counts when its checksum matches and it carries its half's
// generation, so whatever an older generation left behind reads as the end. A group (one
// SetInt, or one Batch) counts only when its last record does: a write is all there or absent.
// The half with the newer valid generation is the live one. When it is full, the other half
// starts the next generation, holding first the changes the store does not hold yet; its header
// is written last, so a kill in between leaves the old half in charge.
//
// Reading back in order over the store gives the newest value of every key: whatever precedes
// the live half is in the store, and a change applied twice lands on the same value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class RecentChanges {
 public:
  struct Change {
    std::string key;
    std::optional<int> value;  // nullopt: deleted
  };
  enum class Lock { Held, HeldByAnother, Unavailable };

  static constexpr size_t kHalf = 8192;
  static constexpr size_t kMaxKey = 1024;

  RecentChanges() = default;
  ~RecentChanges();
  RecentChanges(const RecentChanges&) = delete;
  RecentChanges& operator=(const RecentChanges&) = delete;

  // Opens (or creates) the file and takes its lock; when held, maps it for Append.
  // `error` says why it is unavailable (a read-only folder, no room for it).
  Lock Open(const std::string& path, std::string& error);
  void Close();
  // Whether writes are kept here (the lock is held and the file mapped).
  bool IsMapped() const { return _map != nullptr; }

  // The changes the file holds, oldest first, whoever holds the lock.
  static std::vector<Change> ReadBack(const std::string& path);
  // The changes the mapping holds, oldest first.
  std::vector<Change> ReadBack() const;

  // Adds one group; false when it does not fit in the live half.
  bool Append(const std::vector<Change>& group);
  // Makes the other half live with a new generation that holds `unsaved` as one group (none
  // when empty). False when they do not fit: the live half stays as it was.
  bool Restart(const std::vector<Change>& unsaved);

 private:
  static std::vector<Change> Parse(const unsigned char* data, size_t size);
  unsigned char* Half(int i) const { return _map + static_cast<size_t>(i) * kHalf; }

  int _fd = -1;
  unsigned char* _map = nullptr;
  int _live = 0;             // which half takes appends
  uint64_t _generation = 0;  // the live half's
  size_t _end = 0;           // where the next record goes in the live half
};

}  // namespace engine
