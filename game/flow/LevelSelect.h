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
// the card's own Image takes `_doneColor`, `_nextColor`, `_playedColor` or `_lockedColor`. They are laid out in rows
// from the top of `_grid`, centred: as many columns (at least `_columns` where they fit) and as large
// (at most `_cardSize`) as lets every card fit inside the grid's rectangle, laid out again whenever
// that rectangle changes (a rotation, a resize, the text size setting).

#include <string>
#include <vector>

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

  struct GridFit {
    int columns = 1;
    float scale = 1.0f;  // of every card, at most 1
  };
  // The columns and card scale that fit `count` cards of `card` size with `spacing` into `room`
  // (canvas units) at the largest scale; of the same scale, the one nearest `preferredColumns`.
  static GridFit FitGrid(int count, glm::vec2 card, glm::vec2 spacing, glm::vec2 room, int preferredColumns);

 protected:
  void LateUpdate() override;

 private:
  void BuildCards();
  void LayOutCards();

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
  std::vector<engine::ui::RectTransform*> _cards;  // built once, in level order
  glm::vec2 _laidOutFor{-1.0f};                   // the grid size the cards are placed for
};

}  // namespace game::flow
