#pragma once
// The file side of one save store: reads the save file once at start-up and runs the auto-save
// worker, which rewrites the whole file on its own thread whenever the store's change counter
// has moved, so saving never blocks a frame.
//
// The worker polls every 100 ms. A failed write is swallowed and retried at the next poll.
// Dispose stops the worker, waits for it to end and then writes once more if the store changed
// since the file last received it, so nothing saved before Dispose is lost.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "game/persistence/DataSource.h"
#include "game/persistence/IFileInterface.h"
#include "game/persistence/ISavableContainer.h"

namespace game::persistence {

class SavableThread {
 public:
  static constexpr std::chrono::milliseconds PollInterval{100};

  SavableThread(SavableContext context, std::shared_ptr<IFileInterface> file, ISavableContainer& container);
  ~SavableThread();
  SavableThread(const SavableThread&) = delete;
  SavableThread& operator=(const SavableThread&) = delete;

  // Fills the record from the save file and returns it; a missing file gives an empty store.
  // Throws SaveFileError naming the file when a text runs past the end of the data.
  DataSource& ReadFile(DataSource& record);

  // Starts the worker once; a second call logs "Thread is already started".
  void StartAutoSave();
  // Stops the worker, waits for it, and makes a last write of pending changes.
  void Dispose();

  // One full write of the store's snapshot. Throws on a file-system error or a broken snapshot.
  void WriteFile();

  bool IsAutoSaving() const { return _isAutoSave.load(); }

 private:
  void AutoSave();
  void WritePendingOnce();

  std::shared_ptr<IFileInterface> _file;
  SavableContext _context;
  ISavableContainer& _container;
  // Counter value the file last received; touched by the worker, and by Dispose after the join.
  std::uint64_t _currentSaveTime = 0;
  std::atomic<bool> _isAutoSave{false};

  std::thread _worker;
  std::mutex _wakeLock;
  std::condition_variable _wake;
};

}  // namespace game::persistence
