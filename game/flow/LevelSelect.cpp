#include "game/flow/LevelSelect.h"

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

void SetActive(engine::SceneObject* o, bool active) {
  if (o) o->SetActive(active);
}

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

void LevelSelect::Open() {
  if (!_built) BuildCards();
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
  _built = true;
  engine::ui::RectTransform* grid = _grid.Get();
  if (!grid || !SceneProgression) {
    engine::Log::Error("LevelSelect on \"" + GetSceneObject().Path() + "\" needs a _grid and a SceneProgression to show the levels");
    return;
  }
  const auto& buildList = engine::Engine::Get().Scenes().BuildList();
  int levels = static_cast<int>(buildList.size()) - 1;
  int current = SceneProgression->CurrentScene();
  int reached = std::min(SceneProgression->LevelReached(), levels);
  int columns = std::max(1, _columns);
  const engine::Settings& settings = engine::Engine::Get().GetSettings();
  for (int level = 1; level <= levels; ++level) {
    std::string error;
    engine::SceneObject* card = engine::data::Instantiate(_cardTemplate, &grid->GetSceneObject().GetTransform(), &error);
    if (!card) {
      engine::Log::Error("LevelSelect: cannot build a level card from \"" + _cardTemplate + "\": " + error);
      return;
    }
    card->SetName("Level" + std::to_string(level));
    const bool locked = level > reached;
    bool done = level < current;
    bool next = level == current;
    int i = level - 1, col = i % columns, row = i / columns;
    int inRow = std::min(columns, levels - row * columns);
    if (auto* rect = card->GetComponent<engine::ui::RectTransform>()) {
      rect->anchorMin = rect->anchorMax = {0.5f, 1.0f};
      rect->pivot = {0.5f, 1.0f};
      rect->sizeDelta = _cardSize;
      float rowWidth = inRow * _cardSize.x + (inRow - 1) * _spacing.x;
      rect->anchoredPosition = {-rowWidth * 0.5f + _cardSize.x * 0.5f + col * (_cardSize.x + _spacing.x),
                                -row * (_cardSize.y + _spacing.y)};
    }
    if (auto* image = card->GetComponent<engine::ui::Image>())
      image->color = locked ? _lockedColor : next ? _nextColor : done ? _doneColor : _playedColor;
    if (engine::SceneObject* pose = Child(*card, "Pose"))
      if (auto* raw = pose->GetComponent<engine::ui::RawImage>()) raw->texturePath = PosePicture(buildList[static_cast<size_t>(level)]);
    if (engine::SceneObject* number = Child(*card, "Number"))
      if (auto* text = number->GetComponent<engine::ui::Text>()) text->SetText(std::to_string(level));
    SetActive(Child(*card, "Done"), done && !locked);
    SetActive(Child(*card, "Next"), next && !locked);
    SetActive(Child(*card, "Locked"), locked);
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
      button->AddListener([self, level] {
        services::SoundHandler::Play(services::SoundHandler::Tap, 0.8f);
        if (self) self->Pick(level);
      });
    }
  }
}

}  // namespace game::flow
