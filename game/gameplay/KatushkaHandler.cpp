#include "game/gameplay/KatushkaHandler.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/physics/Rigidbody.h"
#include "engine/rope/Rope.h"
#include "game/character/AttachPoint.h"
#include "game/character/IKHandler.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/gameplay/ClickAnimation.h"
#include "game/gameplay/Configs.h"
#include "game/gameplay/ExtensionMethods.h"
#include "game/gameplay/KatushksSystem.h"
#include "game/gameplay/RopeHandler.h"
#include "game/gameplay/RopeHead.h"

namespace game::gameplay {

namespace {
// The pulled limb follows the sixth rope particle counted from the head end.
constexpr int kPathPoint = 5;
}  // namespace

void KatushkaHandler::Describe(engine::data::Kind<KatushkaHandler>& k) {
  framework::Injection(k)
      .Get("_ropeHandler", &KatushkaHandler::_ropeHandler)
      .GetChild("_ropeHead", &KatushkaHandler::_ropeHead)
      .GetChild("_actor", &KatushkaHandler::_actor)
      .GetChild("_clickAnimation", &KatushkaHandler::_clickAnimation);
}

void KatushkaHandler::OnSyncStart() {
  _path.reserve(256);  // the pull steps reuse it; a rope of a few hundred particles fits
  // Checked before linking and subscribing, so a badly built winch fails with nothing half
  // connected.
  if (!_ropeHandler || !_ropeHead)
    throw engine::Error("KatushkaHandler on \"" + GetSceneObject().Path() +
                        "\" needs a RopeHandler on its object and a RopeHead below it");
  _ropeHandler->Katushka = this;
  _ropeHead->Katushka = this;
  SignalBus->Sub<&KatushkaHandler::OnFinish>(this);
}

// The signal's contents are ignored: a win and a loss both end the pull.
void KatushkaHandler::OnFinish(const framework::FinishSignal&) { EndPull(); }

void KatushkaHandler::StartPull() {
  if (DrumDrivenByWeight) {
    ++Presses;
    if (_clickAnimation) _clickAnimation->ClickDown();
    return;
  }
  if (_ropeHandler->RopeStrain() > GeneralOf(*this).MaxRopeStrain) return;
  _frameTask = StartTask(PullRope());
  State = KatushkaState::Pull;
  if (_clickAnimation) _clickAnimation->ClickDown();
}

void KatushkaHandler::EndPull() {
  if (_ropeHead && _ropeHead->Rigidbody) _ropeHead->Rigidbody->SetIsKinematic(true);
  _frameTask.Stop();
  State = KatushkaState::Attached;
  if (_clickAnimation) _clickAnimation->ClickUp();
}

void KatushkaHandler::RecalculateRope() { _ropeHandler->RecalculateRope(); }

// The pull steps with the ropes, once per fixed step (its first step at once): the rope it reels
// in and the ropes that give way meet each step's change in that step's simulation, whatever the
// frame rate. The strain limit is judged in the step that reaches it; what the verdict sets off
// (the end of the pull, a torn limb and the level's end) runs with the frame that follows it,
// where the rest of the game runs.
engine::Task KatushkaHandler::PullRope() {
  bool stepped = false;
  for (;;) {
    if (!(_ropeHandler->RopeStrain() < GeneralOf(*this).MaxRopeStrain)) {
      const bool alone = !Katushks || !Katushks->CheckRopesStrain();
      if (stepped) co_await engine::NextFrame();
      if (alone) {
        EndPull();
      } else {
        character::AttachPoint* point = _ropeHead->AttachedPoint.Get();
        if (ActiveIKHelper && point && ActiveIKHelper->Dismember(point->Type))
          SignalBus->Fire(framework::FinishSignal(false, 0, false));
      }
      co_return;
    }
    if (_actor) ExtensionMethods::GetRopePath(*_actor, _path);
    else _path.clear();
    if (!_path.empty()) {
      const int index = std::clamp(kPathPoint, 0, static_cast<int>(_path.size()) - 1);
      character::AttachPoint* point = _ropeHead->AttachedPoint.Get();
      if (ActiveIKHelper && point) ActiveIKHelper->MoveAttach(point->Type, _path[index]);
    }
    _ropeHandler->Pull();
    if (Katushks) Katushks->Pull(*this);
    co_await engine::NextFixedStep();
    stepped = true;
  }
}

}  // namespace game::gameplay
