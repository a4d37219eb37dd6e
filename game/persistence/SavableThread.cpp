/*
 * Moves the store between memory and its file: one read at start-up, then a worker that compares
 * the store's counter with the value last written. A write takes a snapshot, encodes it and hands
 * the bytes to the file interface. The final write in Dispose runs on the caller's thread after
 * the join, so the two never write at once.
 */
#include "game/persistence/SavableThread.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"
#include "game/persistence/SaveFileError.h"
#include "game/persistence/SaveFileLayout.h"

namespace game::persistence {

SavableThread::SavableThread(SavableContext context, std::shared_ptr<IFileInterface> file,
                             ISavableContainer& container)
    : _file(std::move(file)), _context(std::move(context)), _container(container) {}

SavableThread::~SavableThread() { Dispose(); }

DataSource& SavableThread::ReadFile(DataSource& record) {
  const std::vector<std::uint8_t> bytes = _file->ReadBytes(_context.SourceFilePath);
  try {
    SaveFileLayout::Read(bytes, record);
  } catch (const SaveFileError& e) {
    // Adds the path, which the layout code does not know, and keeps the byte offset.
    throw SaveFileError("Save file \"" + _context.SourceFilePath + "\": " + e.what(), e.Offset());
  }
  return record;
}

void SavableThread::WriteFile() {
  const DataSource snapshot = _container.DataSource();
  const std::vector<std::uint8_t> bytes = SaveFileLayout::Write(snapshot);
  _file->WriteBytes(_context.SourceFilePath, bytes);
}

void SavableThread::StartAutoSave() {
  if (_isAutoSave.load()) {
    engine::Log::Warning("Thread is already started");
    return;
  }
  if (_worker.joinable()) _worker.join();  // a worker of an earlier start that was disposed
  // Must be set before the thread exists, or the loop could see false and end at once.
  _isAutoSave.store(true);
  _worker = std::thread([this] { AutoSave(); });
}

void SavableThread::AutoSave() {
  while (_isAutoSave.load()) {
    WritePendingOnce();
    std::unique_lock lock(_wakeLock);
    // The predicate ends the wait early on Dispose and ignores spurious wake-ups.
    _wake.wait_for(lock, PollInterval, [this] { return !_isAutoSave.load(); });
  }
}

void SavableThread::WritePendingOnce() {
  // Read before the snapshot: if it is 5 and a sixth save slips in before the copy, the mark
  // becomes 5 and the next poll writes again. The other order could miss that save.
  const std::uint64_t s = _container.SavedTimes();
  if (s <= _currentSaveTime) return;
  try {
    WriteFile();
    _currentSaveTime = s;
  } catch (...) {
    // Forget what the file holds, so the next poll writes the whole store again.
    _currentSaveTime = 0;
  }
}

void SavableThread::Dispose() {
  {
    // Clearing the flag under the lock keeps the notification from falling between the worker's
    // test and its sleep.
    std::lock_guard lock(_wakeLock);
    _isAutoSave.store(false);
  }
  _wake.notify_all();
  if (!_worker.joinable()) return;
  _worker.join();
  const std::uint64_t s = _container.SavedTimes();
  if (s <= _currentSaveTime) return;
  try {
    WriteFile();
    _currentSaveTime = s;
  } catch (const std::exception& e) {
    // Logged, not thrown, because Dispose also runs from destructors.
    engine::Log::Error("Save file \"" + _context.SourceFilePath + "\": last write before closing failed: " + e.what());
    _currentSaveTime = 0;
  }
}

}  // namespace game::persistence
