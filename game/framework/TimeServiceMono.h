#pragma once
// Drives a TimeService from the frame loop: each frame its updaters get the scaled frame time.
// Placed in a scene with no updaters it runs an empty fan-out.

#include "engine/core/Component.h"
#include "engine/core/Time.h"
#include "game/framework/TimeService.h"

namespace game::framework {

class TimeServiceMono : public engine::Component {
 public:
  const char* KindName() const override { return "TimeServiceMono"; }

  void Register(IUpdater* updater) { _timeService.Register(updater); }
  void UnRegister(IUpdater* updater) { _timeService.UnRegister(updater); }
  // The service itself, for creators of detectors.
  TimeService& GetTimeService() { return _timeService; }

 protected:
  void Update() override { _timeService.UpdateFromMono(engine::Time::DeltaTime()); }

 private:
  TimeService _timeService;
};

}  // namespace game::framework
