#pragma once
// Notices time that passed while the game was not running. Every frame it compares the local
// wall clock with the moment it stored the frame before (kept in the save store under its key,
// so it survives closing the game); a gap of more than a second is reported once to every
// handler. The first frame ever, with nothing stored, reports nothing.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Ref.h"
#include "game/framework/IMissingHandler.h"
#include "game/framework/IUpdater.h"
#include "game/framework/TimeService.h"
#include "game/framework/TimeServiceClock.h"
#include "game/persistence/SavableAPI.h"

namespace game::framework {

class MissingDetector : public IUpdater {
 public:
  using Clock = std::function<std::int64_t()>;

  // Registers itself on the service. The store must outlive the detector. `clock` gives now in
  // ticks; the local wall clock unless a test supplies one.
  MissingDetector(persistence::SavableAPI& savableApi, TimeService& timeService, std::uint16_t saveId,
                  Clock clock = &TimeServiceClock::LocalNowTicks)
      : _savableApi(savableApi), _id(saveId), _timeService(&timeService), _clock(std::move(clock)) {
    timeService.Register(this);
  }
  ~MissingDetector() override {
    if (TimeService* service = _timeService.Get()) service->UnRegister(this);
  }
  MissingDetector(const MissingDetector&) = delete;
  MissingDetector& operator=(const MissingDetector&) = delete;

  void Register(IMissingHandler* handler) { _list.push_back(handler); }
  void UnRegister(IMissingHandler* handler) {
    auto it = std::find(_list.begin(), _list.end(), handler);
    if (it != _list.end()) _list.erase(it);
  }

  void OnUpdate(float& /*deltaTime*/) override {
    const std::int64_t now = _clock();
    const std::int64_t stored = _savableApi.GetLong(_id, now);
    const double seconds = (static_cast<double>(now) - static_cast<double>(stored)) /
                           static_cast<double>(TimeServiceClock::TicksPerSecond);
    if (seconds > 1.0) {
      for (std::size_t i = 0; i < _list.size(); ++i) _list[i]->OnMissing(seconds);
    }
    _savableApi.SaveLong(_id, now);
  }

 private:
  persistence::SavableAPI& _savableApi;
  std::uint16_t _id;
  std::vector<IMissingHandler*> _list;
  engine::Ref<TimeService> _timeService;
  Clock _clock;
};

}  // namespace game::framework
