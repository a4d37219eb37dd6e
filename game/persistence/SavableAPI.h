#pragma once
// A small typed key–value store for game data that must outlive the run: seven value types,
// each with its own space of 16-bit ids chosen by the caller. The store lives in memory; its
// auto-save worker copies it to the save file whenever it has changed.
//
// Changes happen on the game thread. Every change and every snapshot for the worker take one
// lock, so the worker never sees a half-made change; the change counter is atomic.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "game/persistence/DataSource.h"
#include "game/persistence/IFileInterface.h"
#include "game/persistence/ISavableContainer.h"
#include "game/persistence/SavableThread.h"

namespace game::persistence {

class SavableAPI : public ISavableContainer {
 public:
  // Reads the save file (none gives an empty store) and starts the auto-save worker. Throws
  // SaveFileError when the file holds a text that runs past its end; the file is left untouched.
  SavableAPI(const SavableContext& context, std::shared_ptr<IFileInterface> file);
  ~SavableAPI() override;
  SavableAPI(const SavableAPI&) = delete;
  SavableAPI& operator=(const SavableAPI&) = delete;

  // Save sets or adds an entry; Get returns the stored value, or stores and returns the default;
  // Delete removes the entry if present. Save and Delete raise SavedTimes by one, Get never does.
  void SaveInt(std::uint16_t id, std::int32_t value);
  std::int32_t GetInt(std::uint16_t id, std::int32_t defaultValue);
  void DeleteInt(std::uint16_t id);

  void SaveUInt(std::uint16_t id, std::uint32_t value);
  std::uint32_t GetUInt(std::uint16_t id, std::uint32_t defaultValue);
  void DeleteUInt(std::uint16_t id);

  void SaveLong(std::uint16_t id, std::int64_t value);
  std::int64_t GetLong(std::uint16_t id, std::int64_t defaultValue);
  void DeleteLong(std::uint16_t id);

  void SaveULong(std::uint16_t id, std::uint64_t value);
  std::uint64_t GetULong(std::uint16_t id, std::uint64_t defaultValue);
  void DeleteULong(std::uint16_t id);

  void SaveFloat(std::uint16_t id, float value);
  // The stored 32-bit float, widened.
  double GetFloat(std::uint16_t id, float defaultValue);
  void DeleteFloat(std::uint16_t id);

  void SaveDouble(std::uint16_t id, double value);
  double GetDouble(std::uint16_t id, double defaultValue);
  void DeleteDouble(std::uint16_t id);

  void SaveString(std::uint16_t id, std::string_view value);
  std::string GetString(std::uint16_t id, std::string_view defaultValue);
  void DeleteString(std::uint16_t id);

  // The store's own id array of the String entries (no copy). Read it on the game thread; it
  // reflects later changes.
  const std::vector<std::uint16_t>& GetAllIdsOfString() const { return _data.StringIds; }

  std::uint64_t SavedTimes() const override { return _savedTimes.load(); }
  void SetSavedTimes(std::uint64_t value) { _savedTimes.store(value); }
  // A copy of the whole store, taken under the store's lock.
  persistence::DataSource DataSource() const override;

  // Stops the auto-save worker after one last write of pending changes.
  void Dispose();

 private:
  template <class T>
  void SaveOf(std::uint16_t& count, std::vector<std::uint16_t>& ids, std::vector<T>& values, std::uint16_t id,
              const T& value);
  template <class T>
  T GetOf(std::uint16_t& count, std::vector<std::uint16_t>& ids, std::vector<T>& values, std::uint16_t id,
          const T& defaultValue);
  template <class T>
  void DeleteOf(std::uint16_t& count, std::vector<std::uint16_t>& ids, std::vector<T>& values, std::uint16_t id);

  SavableThread _savable;
  std::atomic<std::uint64_t> _savedTimes{0};
  persistence::DataSource _data;
  mutable std::mutex _lock;
};

}  // namespace game::persistence
