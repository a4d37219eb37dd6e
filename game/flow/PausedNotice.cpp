/*
 * Update polls the scene's GamePause: while Focus is held it adds up the time away and takes the
 * Notice reason, so the pause outlasts Focus. Resume, called by the button or by a short absence,
 * drops Notice and sets _closing. The next Update hides the view.
 */
#include "game/flow/PausedNotice.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "game/framework/GamePause.h"
#include "game/framework/InjectionTable.h"

namespace game::flow {

using framework::GamePause;

void PausedNotice::Describe(engine::data::Kind<PausedNotice>& k) {
  k.Field("_view", &PausedNotice::_view);
  k.Field("_resumeButton", &PausedNotice::_resumeButton);
  (void)framework::Injection(k);
}

void PausedNotice::OnSyncStart() {
  if (_view) _view->SetActive(false);
  else engine::Log::Error("PausedNotice on \"" + GetSceneObject().Path() + "\" has no _view: a lost focus resumes by itself");
  if (_resumeButton) {
    engine::Ref<PausedNotice> self(this);
    _resumeButton->AddListener([self] {
      if (self) self->Resume();
    });
  }
}

bool PausedNotice::IsShown() const { return _view && _view->ActiveSelf(); }

void PausedNotice::Resume() {
  GamePause* pause = GamePause::Of(*this);
  if (!pause || !pause->Holds(GamePause::Notice)) return;
  pause->Set(GamePause::Notice, false);
  _closing = true;
}

void PausedNotice::Update() {
  if (!_view) return;
  GamePause* pause = GamePause::Of(*this);
  if (!pause) return;
  // Comes before the focus check, so focus lost again right after a tap shows the view anew.
  if (_closing) {
    _closing = false;
    _view->SetActive(false);
  }
  if (pause->Holds(GamePause::Focus)) {
    // Unscaled, because the pause holds the time scale at 0.
    _away += engine::Time::Get().unscaledDeltaTime;
    if (!pause->Holds(GamePause::Notice)) {
      pause->Set(GamePause::Notice, true);
      _view->SetActive(true);
    }
  } else if (_away > 0.0f) {
    // Back: a flicker of focus (a window opening and closing over the game) resumes by itself.
    if (_away < kFlicker) Resume();
    // Zero means no absence is pending: 0.1 s away resumes above, 2 s leaves the notice waiting.
    _away = 0.0f;
  }
}

}  // namespace game::flow
