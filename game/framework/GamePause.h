#pragma once
// GamePause: the level's pause, one per scene on the system object. While any reason holds it
// (the settings panel open, the window away from the front) the level's
// game time stands still: the time scale is 0, so physics, ropes, pulls, tweens and timed waits
// stop where they are, and the input reader lets go of what it holds and reads nothing. When the
// last reason goes, the time scale it found comes back. The pause ends with its scene: a new
// scene starts running. A finish screen is no reason: the level's end plays on behind it.
//
// The window's focus is followed here, from the engine's input: losing it (focus, hidden,
// minimised) pauses, getting it back resumes.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace game::framework {

class GamePause : public engine::Component {
 public:
  // Notice: the window is back, and the "Paused" notice waits for the player's tap.
  enum Reason : unsigned { Settings = 1u, Focus = 4u, Notice = 8u };

  void Set(Reason reason, bool on);
  bool IsPaused() const { return _reasons != 0; }
  bool Holds(Reason reason) const { return (_reasons & reason) != 0; }

  // The pause of the component's scene, or nullptr when it has none.
  static GamePause* Of(const engine::Component& component);

  const char* KindName() const override { return "GamePause"; }

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void FollowFocus();

  unsigned _reasons = 0;
  float _scaleBefore = 1.0f;
};

}  // namespace game::framework
