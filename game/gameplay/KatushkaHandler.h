#pragma once
// KatushkaHandler: one winch. While the player holds it, it reels its rope in and draws the
// cuffed limb's IK effector along the rope (toward the sixth particle from the head end), and
// lets every other winch's rope give way or take in slack. At MaxRopeStrain the pull stops when
// this rope alone is near its limit, or else tears the limb off and loses the level.

#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"
#include "game/gameplay/KatushkaState.h"

namespace engine::rope {
class Rope;
}
namespace game::character {
class IKHandler;
}

namespace game::gameplay {

class ClickAnimation;
class KatushksSystem;
class RopeHandler;
class RopeHead;

class KatushkaHandler : public framework::InjectedMono {
 public:
  KatushkaState State = KatushkaState::Wait;
  // The limb controller of the character whose attach point holds the head, or none.
  engine::Ref<character::IKHandler> ActiveIKHelper;
  // The level's winch coordinator, set by it in its start-up.
  engine::Ref<KatushksSystem> Katushks;
  // Set by a counterweight hanging on this winch: the weight turns the drum, so a press starts no
  // pull; it only presses the button and is counted, for the weight to see.
  bool DrumDrivenByWeight = false;
  int Presses = 0;

  gameplay::RopeHandler* RopeHandler() const { return _ropeHandler.Get(); }
  RopeHead* GetRopeHead() const { return _ropeHead.Get(); }
  engine::rope::Rope* GetRope() const { return _actor.Get(); }
  bool IsPulling() const { return _frameTask.IsRunning(); }

  void OnSyncStart() override;

  void StartPull();
  void EndPull();
  void RecalculateRope();

  const char* KindName() const override { return "KatushkaHandler"; }
  static void Describe(engine::data::Kind<KatushkaHandler>& k);

 private:
  void OnFinish(const framework::FinishSignal& signal);
  engine::Task PullRope();

  engine::Ref<gameplay::RopeHandler> _ropeHandler;
  engine::Ref<RopeHead> _ropeHead;
  engine::Ref<engine::rope::Rope> _actor;
  engine::Ref<ClickAnimation> _clickAnimation;
  engine::TaskHandle _frameTask;
  std::vector<glm::vec3> _path;  // reused by every pull step
};

}  // namespace game::gameplay
