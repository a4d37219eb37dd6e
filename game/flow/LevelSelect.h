#pragma once
// The level select screen, opened from the tap-to-start overlay: a card for every level of the
// build (the number of levels read from the build list), each with the level's target-pose
// picture (poses/<scene file name>.png), its number and the stars it was won with. Finished
// levels carry a "DONE" mark; the level reached and not yet finished stands out as "NEXT";
// levels past it are locked: greyed, marked "LOCKED", not playable. A tap on an open card
// replays that level through scene progression, exactly as a replay counts (ReplayLevel); the
// screen changes neither the progression rules nor what they store.
//
// The cards are built from an object template (`_cardTemplate`, "LevelCard") with the children
// Pose (RawImage), Number (Text), Stars (Text), Done, Next and Locked (marks shown or hidden);
// the card's own Image takes `_doneColor`, `_nextColor`, `_playedColor` or `_lockedColor`. They are laid out in rows of `_columns`
// from the top of `_grid`.

#include <string>

#include <glm/glm.hpp>

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace engine::ui {
class Button;
class RectTransform;
}  // namespace engine::ui

namespace game::flow {

class LevelSelect : public framework::InjectedMono {
 public:
  void OnSyncStart() override;

  void Open();
  void Close();
  bool IsOpen() const { return _isOpen; }
  // Replays a level shown on the screen (the card's handler).
  void Pick(int buildIndex);

  // The target-pose picture of the scene at `scenePath` ("scenes/level03.json" ->
  // "poses/level03.png").
  static std::string PosePicture(const std::string& scenePath);

  const char* KindName() const override { return "LevelSelect"; }
  static void Describe(engine::data::Kind<LevelSelect>& k);

 private:
  void BuildCards();

  engine::Ref<engine::SceneObject> _view;
  engine::Ref<engine::ui::Button> _openButton;
  engine::Ref<engine::ui::Button> _closeButton;  // optional
  engine::Ref<engine::ui::RectTransform> _grid;
  std::string _cardTemplate = "LevelCard";
  int _columns = 4;
  glm::vec2 _cardSize{230.0f, 300.0f};
  glm::vec2 _spacing{20.0f, 24.0f};
  glm::vec4 _playedColor{1.0f, 1.0f, 1.0f, 1.0f};
  glm::vec4 _doneColor{1.0f, 1.0f, 1.0f, 1.0f};
  glm::vec4 _nextColor{1.0f, 0.55f, 0.12f, 1.0f};
  glm::vec4 _lockedColor{0.45f, 0.5f, 0.58f, 1.0f};
  bool _isOpen = false;
  bool _built = false;
};

}  // namespace game::flow
