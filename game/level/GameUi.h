#pragma once
// The in-play overlay: the picture of the level's target pose and a replay button. Hidden until
// the tap to start, shown during play, hidden again as soon as the level ends, won or lost.
// The replay button (when set) reloads the level through scene progression.

#include <memory>

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace engine::render {
class Texture;
}
namespace engine::ui {
class Button;
class RawImage;
}  // namespace engine::ui

namespace game::level {

class GameUi : public framework::InjectedMono {
 public:
  void OnSyncStart() override;

  void SetPoseImage(std::shared_ptr<engine::render::Texture> texture);
  // Reloads the current level.
  void Replay();

  const char* KindName() const override { return "GameUi"; }
  static void Describe(engine::data::Kind<GameUi>& k);

 private:
  void OnStart(const framework::OnStartLevel& signal);
  void OnFinish(const framework::FinishSignal& signal);

  engine::Ref<engine::SceneObject> _view;
  engine::Ref<engine::ui::RawImage> _rawImage;
  engine::Ref<engine::ui::Button> _replayButton;  // optional: calls Replay
};

}  // namespace game::level
