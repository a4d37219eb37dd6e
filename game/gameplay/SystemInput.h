#pragma once
// SystemInput: the only place where the player's pointer reaches the ropes. From the level's
// start to its finish it polls the primary pointer once per frame and turns presses, holds and
// releases into calls on one winch or one rope head. A press picks with a sphere cast from the
// main camera through the pointer: a winch in state Attached (radius 0.2, layer "Katushka") wins
// over a rope head (radius 1.0, layer "RopeHead").
//
// The interface comes first: a press that starts on a visible button, panel or screen (the
// interface hit test) is the interface's, and neither it nor the drag or hold that follows
// reaches the ropes; the tap that started the level is the start overlay's. While the level is
// paused (GamePause) the reader lets go of the head or winch it holds, as on a release, and
// reads nothing; a press still held when the pause ends stays ignored until it is released.

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace game::gameplay {

class KatushkaHandler;
class RopeHead;

class SystemInput : public framework::InjectedMono {
 public:
  static constexpr float kKatushkaRadius = 0.2f;
  static constexpr float kRopeHeadRadius = 1.0f;
  static constexpr float kPickLength = 100.0f;

  void OnSyncStart() override;

  bool IsReading() const { return _frameTask.IsRunning(); }
  bool IsMoveActive() const { return _isMoveActive; }
  bool IsPull() const { return _isPull; }
  bool IsIgnoringPress() const { return _ignorePress; }
  RopeHead* ActiveRopeHead() const { return _activeRopeHead.Get(); }
  KatushkaHandler* ActiveKatushka() const { return _activeKatushka.Get(); }

  // What a press at the pointer's current position would grab, or nullptr.
  static KatushkaHandler* PickKatushka();
  static RopeHead* PickRopeHead();

  const char* KindName() const override { return "SystemInput"; }
  static void Describe(engine::data::Kind<SystemInput>& k);

 private:
  void OnStart(const framework::OnStartLevel& signal);
  void OnFinish(const framework::FinishSignal& signal);
  engine::Task ReadInput();
  void Step();
  // One pointer change of the frame: a press, a release, both (a tap inside the frame) or none.
  void StepPointer(bool down, bool up, bool held);
  void LetGo();

  engine::TaskHandle _frameTask;
  bool _isMoveActive = false;
  bool _isPull = false;
  engine::Ref<RopeHead> _activeRopeHead;
  engine::Ref<KatushkaHandler> _activeKatushka;
  bool _ignorePress = false;  // the press now held is not the ropes'
};

}  // namespace game::gameplay
