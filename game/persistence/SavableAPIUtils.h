#pragma once
// Operations on one value type's count, id array and value array of the save store. Adding or
// removing an entry rebuilds the arrays (linear time); overwriting an existing id does not.
// A type holds at most 65535 entries, the most its 16-bit count can name: a further new id is
// refused with an error in the log and nothing is stored for it.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "game/persistence/IByteReader.h"

namespace game::persistence {

class SavableAPIUtils {
 public:
  static constexpr std::uint16_t MaxEntries = std::numeric_limits<std::uint16_t>::max();

  // `count` values read one after the other.
  template <class T>
  static std::vector<T> Create(std::uint16_t count, IByteReader<T>& reader) {
    std::vector<T> values;
    values.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) values.push_back(reader.Read());
    return values;
  }

  // Sets the value of `id`, appending a new entry when the id is not among the first `count`.
  template <class T>
  static void Update(std::uint16_t& count, std::vector<std::uint16_t>& ids, std::vector<T>& array,
                     std::uint16_t id, const T& value) {
    const std::size_t searched = std::min<std::size_t>(count, ids.size());
    for (std::size_t i = 0; i < searched; ++i) {
      if (ids[i] == id) {
        if (i < array.size()) array[i] = value;
        return;
      }
    }
    if (count == MaxEntries) {
      engine::Log::Error("Save store full: a value type already holds " + std::to_string(MaxEntries) +
                         " entries, so id " + std::to_string(id) + " was not stored");
      return;
    }
    ids.resize(count);
    array.resize(count);
    ids.push_back(id);
    array.push_back(value);
    ++count;
  }

  // Removes the last entry whose id is `id`; changes nothing when there is none.
  template <class T>
  static void Delete(std::vector<std::uint16_t>& ids, std::vector<T>& array, std::uint16_t& countArray,
                     std::uint16_t id) {
    std::size_t found = ids.size();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == id) found = i;
    }
    if (found == ids.size()) return;
    const std::size_t oldLength = ids.size();
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(found));
    if (found < array.size()) array.erase(array.begin() + static_cast<std::ptrdiff_t>(found));
    countArray = static_cast<std::uint16_t>(oldLength - 1);
  }

  // The stored value of `id`; when there is none the default is stored and returned.
  template <class T>
  static T GetValue(std::uint16_t& count, std::vector<std::uint16_t>& ids, std::vector<T>& array,
                    std::uint16_t id, const T& defaultValue) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == id) return i < array.size() ? array[i] : defaultValue;
    }
    Update(count, ids, array, id, defaultValue);
    return defaultValue;
  }
};

}  // namespace game::persistence
