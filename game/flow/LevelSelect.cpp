/*
 * Builds a grid of level cards on first opening and keeps it fitted to its rectangle. Open calls
 * BuildCards once, which reads progress and stars and fills _cards; LayOutCards then places them
 * with the columns and scale that FitGrid picks. While the screen is open, LateUpdate repeats the
 * layout call, which returns early unless the grid's size has changed. A tap on an unlocked card
 * goes through Pick to SceneProgression.
 */
#include "game/flow/LevelSelect.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/data/SceneFile.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/core/Settings.h"
#include "game/flow/LevelStars.h"
#include "game/flow/SceneProgression.h"
#include "game/framework/InjectionTable.h"
#include "game/services/SoundHandler.h"

namespace game::flow {
namespace {

// Accepts null, so a card template may leave out any of its marks and a screen its _view.
void SetActive(engine::SceneObject* o, bool active) {
  if (o) o->SetActive(active);
}

// Looks at direct children only and returns the first with that name, or null.
engine::SceneObject* Child(engine::SceneObject& parent, const char* name) {
  for (const auto& c : parent.Children())
    if (c->Name() == name) return c.get();
  return nullptr;
}

}  // namespace

void LevelSelect::Describe(engine::data::Kind<LevelSelect>& k) {
  k.Field("_view", &LevelSelect::_view);
  k.Field("_openButton", &LevelSelect::_openButton);
  k.Field("_closeButton", &LevelSelect::_closeButton);
  k.Field("_grid", &LevelSelect::_grid);
  k.Field("_cardTemplate", &LevelSelect::_cardTemplate);
  k.Field("_columns", &LevelSelect::_columns).Range(1, 12);
  k.Field("_cardSize", &LevelSelect::_cardSize);
  k.Field("_spacing", &LevelSelect::_spacing);
  k.Field("_playedColor", &LevelSelect::_playedColor);
  k.Field("_doneColor", &LevelSelect::_doneColor);
  k.Field("_nextColor", &LevelSelect::_nextColor);
  k.Field("_lockedColor", &LevelSelect::_lockedColor);
  (void)framework::Injection(k);
}

std::string LevelSelect::PosePicture(const std::string& scenePath) {
  return "poses/" + std::filesystem::path(scenePath).stem().string() + ".png";
}

void LevelSelect::OnSyncStart() {
  SetActive(_view.Get(), false);
  _isOpen = false;
  engine::Ref<LevelSelect> self(this);
  if (_openButton) _openButton->AddListener([self] {
    if (self) self->Open();
  });
  if (_closeButton) _closeButton->AddListener([self] {
    if (self) self->Close();
  });
}

// Tries every column count from 1 to count and keeps the best. Five 230 by 300 cards with spacing
// 20 by 24 in a room of 1000 by 700, preferring 4 columns: one column scales to about 0.44, two to
// 0.74, three and four both reach 1, and five drops to 0.81. Four wins the tie as the nearer to
// the preference.
LevelSelect::GridFit LevelSelect::FitGrid(int count, glm::vec2 card, glm::vec2 spacing, glm::vec2 room, int preferredColumns) {
  GridFit best;
  // Below any scale the loop can produce, so the first column count is always taken.
  best.scale = -1.0f;
  // With a count of 0 the loop would not run and the scale of -1 would be returned.
  count = std::max(count, 1);
  for (int columns = 1; columns <= count; ++columns) {
    // Division rounded up: 5 cards in 4 columns give (5 + 3) / 4 = 2 rows.
    const int rows = (count + columns - 1) / columns;
    const glm::vec2 whole(columns * card.x + (columns - 1) * spacing.x, rows * card.y + (rows - 1) * spacing.y);
    float scale = 1.0f;
    if (whole.x > 0.0f) scale = std::min(scale, room.x / whole.x);
    if (whole.y > 0.0f) scale = std::min(scale, room.y / whole.y);
    // The floor keeps the scale positive when the room is empty or tiny; the cards may then
    // overflow it.
    scale = std::max(scale, 0.05f);
    // Scales within 0.0001 of each other count as equal, so rounding noise does not override the
    // preferred column count.
    const bool larger = scale > best.scale + 1e-4f;
    const bool asLargeAndNearer = std::abs(scale - best.scale) <= 1e-4f &&
                                  std::abs(columns - preferredColumns) < std::abs(best.columns - preferredColumns);
    if (larger || asLargeAndNearer) best = {columns, scale};
  }
  return best;
}

void LevelSelect::LateUpdate() {
  if (_isOpen) LayOutCards();
}

void LevelSelect::LayOutCards() {
  engine::ui::RectTransform* grid = _grid.Get();
  if (!grid || _cards.empty()) return;
  const glm::vec2 room = grid->Size();
  // Makes the per-frame call from LateUpdate cheap. BuildCards resets _laidOutFor to -1 so that
  // the first layout after it is not skipped.
  if (room == _laidOutFor) return;
  _laidOutFor = room;
  const int count = static_cast<int>(_cards.size());
  const GridFit fit = FitGrid(count, _cardSize, _spacing, room, std::max(1, _columns));
  const glm::vec2 step = (_cardSize + _spacing) * fit.scale;
  for (int i = 0; i < count; ++i) {
    engine::ui::RectTransform* rect = _cards[static_cast<size_t>(i)];
    const int col = i % fit.columns, row = i / fit.columns;
    // The last row may be shorter and is centred by its own width. With 5 cards in 4 columns the
    // second row holds min(4, 5 - 4) = 1 card, whose x comes out as -115 + 115 + 0 = 0 at full
    // scale and a width of 230.
    const int inRow = std::min(fit.columns, count - row * fit.columns);
    const float rowWidth = inRow * _cardSize.x * fit.scale + (inRow - 1) * _spacing.x * fit.scale;
    // Anchor and pivot are both top centre, so x is the card's middle measured from the grid's
    // middle, and y runs downwards as a negative number.
    rect->anchorMin = rect->anchorMax = {0.5f, 1.0f};
    rect->pivot = {0.5f, 1.0f};
    // The card keeps its full size and is shrunk by its local scale, so its children shrink with
    // it.
    rect->sizeDelta = _cardSize;
    rect->anchoredPosition = {-rowWidth * 0.5f + _cardSize.x * fit.scale * 0.5f + col * step.x, -row * step.y};
    rect->GetTransform().SetLocalScale(glm::vec3(fit.scale, fit.scale, 1.0f));
    rect->SetLayoutDirty();
  }
}

void LevelSelect::Open() {
  // Marks, stars and locks are read during this one build; later openings show the same cards.
  if (!_built) BuildCards();
  LayOutCards();
  SetActive(_view.Get(), true);
  _isOpen = true;
}

void LevelSelect::Close() {
  SetActive(_view.Get(), false);
  _isOpen = false;
}

void LevelSelect::Pick(int buildIndex) {
  if (!SceneProgression) {
    engine::Log::Error("LevelSelect on \"" + GetSceneObject().Path() + "\" has no SceneProgression: level " +
                       std::to_string(buildIndex) + " cannot be replayed");
    return;
  }
  SceneProgression->ReplayLevel(buildIndex);
}

void LevelSelect::BuildCards() {
  // Set before the checks below, so a build that fails is not tried again, or logged again, at the
  // next opening.
  _built = true;
  engine::ui::RectTransform* grid = _grid.Get();
  if (!grid || !SceneProgression) {
    engine::Log::Error("LevelSelect on \"" + GetSceneObject().Path() + "\" needs a _grid and a SceneProgression to show the levels");
    return;
  }
  const auto& buildList = engine::Engine::Get().Scenes().BuildList();
  // Entry 0 of the build list is not a level: a list of 11 scenes has levels 1 to 10.
  int levels = static_cast<int>(buildList.size()) - 1;
  // An empty list makes levels -1, which would turn into a huge size if cast unclamped.
  _cards.reserve(static_cast<size_t>(std::max(levels, 0)));
  _laidOutFor = glm::vec2(-1.0f);
  int current = SceneProgression->CurrentScene();
  int reached = std::min(SceneProgression->LevelReached(), levels);
  const engine::Settings& settings = engine::Engine::Get().GetSettings();
  for (int level = 1; level <= levels; ++level) {
    std::string error;
    engine::SceneObject* card = engine::data::Instantiate(_cardTemplate, &grid->GetSceneObject().GetTransform(), &error);
    if (!card) {
      engine::Log::Error("LevelSelect: cannot build a level card from \"" + _cardTemplate + "\": " + error);
      return;
    }
    card->SetName("Level" + std::to_string(level));
    // With current 4 and reached 6, levels 1 to 3 are done, 4 is next, 5 and 6 are open in the
    // played colour, and 7 onwards are locked. Locked comes first in the colour choice, and it
    // also hides the other marks.
    const bool locked = level > reached;
    bool done = level < current;
    bool next = level == current;
    if (auto* rect = card->GetComponent<engine::ui::RectTransform>()) _cards.push_back(rect);
    if (auto* image = card->GetComponent<engine::ui::Image>())
      image->color = locked ? _lockedColor : next ? _nextColor : done ? _doneColor : _playedColor;
    if (engine::SceneObject* pose = Child(*card, "Pose"))
      if (auto* raw = pose->GetComponent<engine::ui::RawImage>()) raw->texturePath = PosePicture(buildList[static_cast<size_t>(level)]);
    if (engine::SceneObject* number = Child(*card, "Number"))
      if (auto* text = number->GetComponent<engine::ui::Text>()) text->SetText(std::to_string(level));
    SetActive(Child(*card, "Done"), done && !locked);
    SetActive(Child(*card, "Next"), next && !locked);
    SetActive(Child(*card, "Locked"), locked);
    // A locked card shows no stars, whatever the settings hold for it.
    const int stars = locked ? 0 : LevelStars::Stored(settings, level);
    if (engine::SceneObject* starsObject = Child(*card, "Stars")) {
      starsObject->SetActive(stars > 0);
      if (auto* text = starsObject->GetComponent<engine::ui::Text>()) text->SetText(LevelStars::Text(stars));
    }
    if (auto* button = card->GetComponent<engine::ui::Button>(); button && locked) {
      // Not reached yet: shown, not playable.
      button->interactable = false;
      button->disabledColor = glm::vec4(1.0f);  // the card keeps its locked colour, opaque
      button->RefreshTint();
    } else if (button) {
      engine::Ref<LevelSelect> self(this);
      // The level is captured by value, so each card keeps its own number after the loop moves on.
      button->AddListener([self, level] {
        services::SoundHandler::Play(services::SoundHandler::Tap, 0.8f);
        if (self) self->Pick(level);
      });
    }
  }
}

}  // namespace game::flow
