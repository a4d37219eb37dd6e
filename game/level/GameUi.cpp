/*
 * Switches the in-play overlay on and off and fills in its parts. Start-up hides the view,
 * subscribes both signal handlers, puts the level's pose texture into the image and hooks the
 * button to Replay. After that the start signal shows the view and the finish signal hides it,
 * whatever the result it carries.
 */
#include "game/level/GameUi.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "game/flow/SceneProgression.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/gameplay/SystemConfigs.h"
#include "game/level/CharacterPosition.h"

namespace game::level {

void GameUi::Describe(engine::data::Kind<GameUi>& k) {
  k.Field("_view", &GameUi::_view);
  k.Field("_rawImage", &GameUi::_rawImage);
  k.Field("_replayButton", &GameUi::_replayButton);
  (void)framework::Injection(k);
}

void GameUi::OnSyncStart() {
  if (_view) _view->SetActive(false);
  SignalBus->Sub<&GameUi::OnStart>(this);
  SignalBus->Sub<&GameUi::OnFinish>(this);
  // Without SystemConfigs or a CharacterPosition in it, the image keeps whatever it was authored
  // with.
  if (SystemConfigs && SystemConfigs->CharacterPosition) SetPoseImage(SystemConfigs->CharacterPosition->PositionTexture());
  if (_replayButton) {
    // The listener holds a Ref and tests it at each click, so a click that finds it empty does
    // nothing.
    engine::Ref<GameUi> self(this);
    _replayButton->AddListener([self] {
      if (self) self->Replay();
    });
  }
}

void GameUi::SetPoseImage(std::shared_ptr<engine::render::Texture> texture) {
  if (_rawImage) _rawImage->SetTexture(std::move(texture));
}

void GameUi::Replay() {
  if (!SceneProgression) throw engine::Error("GameUi on \"" + GetSceneObject().Path() + "\": no SceneProgression to reload the level with");
  SceneProgression->ReloadScene();
}

void GameUi::OnStart(const framework::OnStartLevel&) {
  if (_view) _view->SetActive(true);
}

void GameUi::OnFinish(const framework::FinishSignal&) {
  if (_view) _view->SetActive(false);
}

}  // namespace game::level
