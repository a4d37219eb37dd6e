/*
 * Routes the typed calls through three templates, which take the store's lock and pass one type's
 * count, id array and value array to SavableAPIUtils. Saves and deletes then raise the counter,
 * which is how the auto-save worker learns that a write is due; the worker fetches its data
 * through DataSource(). Construction must load the file before the worker starts, and destruction
 * must stop the worker before the members it reads go away.
 */
#include "game/persistence/SavableAPI.h"

#include "game/persistence/SavableAPIUtils.h"

namespace game::persistence {

// The worker object is built first and only keeps a reference to this store, whose data and lock
// do not exist yet at that point. If the read throws, no thread has been started, so unwinding has
// nothing to join.
SavableAPI::SavableAPI(const SavableContext& context, std::shared_ptr<IFileInterface> file)
    : _savable(context, std::move(file), *this) {
  // The worker is not running yet, so the read needs no lock.
  _savable.ReadFile(_data);
  // Loading leaves the counter at 0, equal to the worker's own mark, so an unchanged store is not
  // written back.
  _savable.StartAutoSave();
}

// Members are destroyed in reverse order, so the lock and the data would die before the worker
// object, declared first. Stopping the worker here keeps it from reading them afterwards.
SavableAPI::~SavableAPI() { Dispose(); }

void SavableAPI::Dispose() { _savable.Dispose(); }

persistence::DataSource SavableAPI::DataSource() const {
  std::lock_guard lock(_lock);
  // The copy is complete before the lock is released, so the caller can encode it while the game
  // goes on saving.
  return _data;
}

template <class T>
void SavableAPI::SaveOf(std::uint16_t& count, std::vector<std::uint16_t>& ids, std::vector<T>& values,
                        std::uint16_t id, const T& value) {
  std::lock_guard lock(_lock);
  SavableAPIUtils::Update(count, ids, values, id, value);
  // Raised after the change and under the same lock, so a snapshot taken after reading the counter
  // holds at least the changes counted so far. It also rises when a full type refuses the id.
  _savedTimes.fetch_add(1);
}

// Takes the lock for writing too, since a missing id is appended with its default. The counter
// stays put, so such a default reaches the file with the next write that a save or delete
// triggers.
template <class T>
T SavableAPI::GetOf(std::uint16_t& count, std::vector<std::uint16_t>& ids, std::vector<T>& values, std::uint16_t id,
                    const T& defaultValue) {
  std::lock_guard lock(_lock);
  return SavableAPIUtils::GetValue(count, ids, values, id, defaultValue);
}

template <class T>
void SavableAPI::DeleteOf(std::uint16_t& count, std::vector<std::uint16_t>& ids, std::vector<T>& values,
                          std::uint16_t id) {
  std::lock_guard lock(_lock);
  SavableAPIUtils::Delete(ids, values, count, id);
  // Counts even when the id was absent, which costs one more write of unchanged data.
  _savedTimes.fetch_add(1);
}

void SavableAPI::SaveInt(std::uint16_t id, std::int32_t value) { SaveOf(_data.CountInts, _data.IntIds, _data.Ints, id, value); }
std::int32_t SavableAPI::GetInt(std::uint16_t id, std::int32_t defaultValue) {
  return GetOf(_data.CountInts, _data.IntIds, _data.Ints, id, defaultValue);
}
void SavableAPI::DeleteInt(std::uint16_t id) { DeleteOf(_data.CountInts, _data.IntIds, _data.Ints, id); }

void SavableAPI::SaveUInt(std::uint16_t id, std::uint32_t value) {
  SaveOf(_data.CountUInts, _data.UIntIds, _data.UInts, id, value);
}
std::uint32_t SavableAPI::GetUInt(std::uint16_t id, std::uint32_t defaultValue) {
  return GetOf(_data.CountUInts, _data.UIntIds, _data.UInts, id, defaultValue);
}
void SavableAPI::DeleteUInt(std::uint16_t id) { DeleteOf(_data.CountUInts, _data.UIntIds, _data.UInts, id); }

void SavableAPI::SaveLong(std::uint16_t id, std::int64_t value) { SaveOf(_data.CountLong, _data.LongIds, _data.Longs, id, value); }
std::int64_t SavableAPI::GetLong(std::uint16_t id, std::int64_t defaultValue) {
  return GetOf(_data.CountLong, _data.LongIds, _data.Longs, id, defaultValue);
}
void SavableAPI::DeleteLong(std::uint16_t id) { DeleteOf(_data.CountLong, _data.LongIds, _data.Longs, id); }

void SavableAPI::SaveULong(std::uint16_t id, std::uint64_t value) {
  SaveOf(_data.CountULong, _data.ULongIds, _data.ULongs, id, value);
}
std::uint64_t SavableAPI::GetULong(std::uint16_t id, std::uint64_t defaultValue) {
  return GetOf(_data.CountULong, _data.ULongIds, _data.ULongs, id, defaultValue);
}
void SavableAPI::DeleteULong(std::uint16_t id) { DeleteOf(_data.CountULong, _data.ULongIds, _data.ULongs, id); }

void SavableAPI::SaveFloat(std::uint16_t id, float value) { SaveOf(_data.CountFloat, _data.FloatIds, _data.Floats, id, value); }
double SavableAPI::GetFloat(std::uint16_t id, float defaultValue) {
  // Widening keeps the float's rounding: a stored 0.1f comes back as about 0.10000000149, not as
  // the double 0.1.
  return static_cast<double>(GetOf(_data.CountFloat, _data.FloatIds, _data.Floats, id, defaultValue));
}
void SavableAPI::DeleteFloat(std::uint16_t id) { DeleteOf(_data.CountFloat, _data.FloatIds, _data.Floats, id); }

void SavableAPI::SaveDouble(std::uint16_t id, double value) {
  SaveOf(_data.CountDouble, _data.DoubleIds, _data.Doubles, id, value);
}
double SavableAPI::GetDouble(std::uint16_t id, double defaultValue) {
  return GetOf(_data.CountDouble, _data.DoubleIds, _data.Doubles, id, defaultValue);
}
void SavableAPI::DeleteDouble(std::uint16_t id) { DeleteOf(_data.CountDouble, _data.DoubleIds, _data.Doubles, id); }

void SavableAPI::SaveString(std::uint16_t id, std::string_view value) {
  // The view becomes a std::string first, because T is deduced from both the array and the value
  // and the two must agree.
  SaveOf(_data.CountString, _data.StringIds, _data.Strings, id, std::string(value));
}
std::string SavableAPI::GetString(std::uint16_t id, std::string_view defaultValue) {
  return GetOf(_data.CountString, _data.StringIds, _data.Strings, id, std::string(defaultValue));
}
void SavableAPI::DeleteString(std::uint16_t id) { DeleteOf(_data.CountString, _data.StringIds, _data.Strings, id); }

}  // namespace game::persistence
