#pragma once
// The level's sound effects, heard as the player plays: a pop when a rope head is picked up, a
// snap when its cuff closes on a limb, the winch's hum while a winch is held (its pitch rising
// with the rope's strain, from 1 up to MaxRopeStrain), a double beep while the pulled rope is
// near its limit (strain above 0.9 x MaxRopeStrain, repeated every WarnInterval seconds), a rip
// when a limb is torn off, a chime on a win and a tick for every button; it starts the music
// loop, which plays on across scenes, when the music switch is on. The level's first
// finish has its sound; a later one of the same scene has none. It only listens and
// watches the winches' states: nothing in play waits for it, and with sound off or no audio
// device it plays nothing (SoundHandler).

#include <vector>

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"
#include "game/gameplay/KatushkaState.h"

namespace game::gameplay {
class KatushkaHandler;
class RopeHandler;
}  // namespace game::gameplay

namespace game::level {

class GameSounds : public framework::InjectedMono {
 public:
  float WarnInterval = 0.6f;  // authored: seconds between strain warnings of one pull
  float WinchVolume = 0.7f;   // authored: loudness of the winch hum (0..1)

  void OnSyncStart() override;

  const char* KindName() const override { return "GameSounds"; }
  static void Describe(engine::data::Kind<GameSounds>& k);

 protected:
  void LateUpdate() override;
  void OnDisable() override;  // a scene change or a switched-off screen ends every hum

 public:
  ~GameSounds() override;

 private:
  struct Winch {
    engine::Ref<gameplay::KatushkaHandler> handler;
    engine::Ref<gameplay::RopeHandler> rope;
    gameplay::KatushkaState last = gameplay::KatushkaState::Wait;
    int loop = -1;              // the hum while held
    float sinceWarn = -1.0f;    // seconds since the last warning of this pull; < 0 none yet
  };
  void OnAttach(const framework::OnAttachRope& signal);
  void OnFinish(const framework::FinishSignal& signal);
  void StopLoops();
  // Whether another rope is near its limit too, so that the pull could tear a limb.
  static bool TearIsNear(const gameplay::KatushkaHandler& pulling);

  std::vector<Winch> _winches;
  bool _finished = false;
};

}  // namespace game::level
