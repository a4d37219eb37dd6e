#pragma once
// TargetCard: the target-pose card opens full size on a tap and closes on the next. The small
// card in the corner is a button; tapping it shows a full-screen view (drawn over the whole
// interface) with the same picture as large as the screen allows, and that view takes every
// press, so nothing reaches the ropes or winches while it is open. A tap anywhere on it closes
// it; so does the end of the level.

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace engine::ui {
class Button;
class RawImage;
class RectTransform;
}  // namespace engine::ui

namespace game::level {

class TargetCard : public framework::InjectedMono {
 public:
  float Fill = 0.9f;  // of the screen's width or height the open card takes, whichever is tighter

  void OnSyncStart() override;

  void Open();
  void Close();
  bool IsOpen() const;

  const char* KindName() const override { return "TargetCard"; }
  static void Describe(engine::data::Kind<TargetCard>& k);

 private:
  void OnFinish(const framework::FinishSignal& signal);

  engine::Ref<engine::ui::Button> _card;              // the small card's button: opens
  engine::Ref<engine::ui::RawImage> _cardPicture;     // the small card's picture
  engine::Ref<engine::SceneObject> _view;             // the full-screen view: its button closes
  engine::Ref<engine::ui::RectTransform> _panel;      // the open card, sized when it opens
  engine::Ref<engine::ui::RawImage> _picture;         // the open card's picture
};

}  // namespace game::level
