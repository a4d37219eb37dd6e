#pragma once
// What the save file writer reads from its store: the change counter and a snapshot.

#include <cstdint>

#include "game/persistence/DataSource.h"

namespace game::persistence {

class ISavableContainer {
 public:
  virtual ~ISavableContainer() = default;
  // Grows by one on every save and delete of this run.
  virtual std::uint64_t SavedTimes() const = 0;
  // A consistent snapshot: every count is paired with arrays at least that long.
  virtual persistence::DataSource DataSource() const = 0;
};

}  // namespace game::persistence
