#pragma once
// Per-frame fan-out to plain objects that want an update without being components. Updaters
// are called in registration order; one registered during a fan-out is called in that same
// fan-out, and removing one during it shifts the rest, so the next one misses that frame.
// The service does not own its updaters: an updater unregisters before it ends (MissingDetector
// does so itself).

#include <algorithm>
#include <vector>

#include "engine/core/Ref.h"
#include "game/framework/IUpdater.h"

namespace game::framework {

class TimeService : public engine::Object {
 public:
  void Register(IUpdater* updater) { _list.push_back(updater); }
  // Removes the first occurrence.
  void UnRegister(IUpdater* updater) {
    auto it = std::find(_list.begin(), _list.end(), updater);
    if (it != _list.end()) _list.erase(it);
  }

  void UpdateFromMono(float deltaTime) {
    for (std::size_t i = 0; i < _list.size(); ++i) _list[i]->OnUpdate(deltaTime);
  }

  std::size_t Count() const { return _list.size(); }

 private:
  std::vector<IUpdater*> _list;
};

}  // namespace game::framework
