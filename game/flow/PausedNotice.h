#pragma once
// The "Paused" notice: after the window has been away from the front (focus lost, hidden,
// minimised) the level does not run on by itself when it comes back. The notice covers the
// screen and holds the pause (GamePause::Notice) until the player taps it; then the level
// resumes where it stood. The tap is the notice's own: the notice stays up through the frame of
// the tap, so nothing under it (the start overlay, a rope) takes that release. Focus away for
// less than kFlicker seconds of real time resumes by itself.

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace engine::ui {
class Button;
}

namespace game::flow {

class PausedNotice : public framework::InjectedMono {
 public:
  static constexpr float kFlicker = 0.25f;

  void OnSyncStart() override;

  bool IsShown() const;
  // The tap on the notice: the level resumes.
  void Resume();

  const char* KindName() const override { return "PausedNotice"; }
  static void Describe(engine::data::Kind<PausedNotice>& k);

 protected:
  void Update() override;

 private:
  engine::Ref<engine::SceneObject> _view;
  engine::Ref<engine::ui::Button> _resumeButton;  // the tap target, over the whole screen
  bool _closing = false;
  float _away = 0.0f;  // real seconds the window has been away
};

}  // namespace game::flow
