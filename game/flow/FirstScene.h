#pragma once
// The boot scene's component: on its first frame it starts a task that, one frame later,
// starts the social-network and install-attribution services and turns all shadows on, and
// one frame after that sets the 60 frames-per-second target and loads the level the stored
// progress names. The level therefore arrives two frames after the boot scene's first frame.

#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace game::flow {

class FirstScene : public framework::InjectedMono {
 public:
  static constexpr int TargetFrameRate = 60;

  // Starts the social network (or tells it the app is active again) and, when the build has
  // an attribution app token, the install-attribution service on a host object of its own.
  void QuorvelV2();

  const char* KindName() const override { return "FirstScene"; }
  static void Describe(engine::data::Kind<FirstScene>& k);

 protected:
  void Start() override;

 private:
  engine::Task BootRoutine();

  engine::TaskHandle _frameTask;
};

}  // namespace game::flow
