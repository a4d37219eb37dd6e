#pragma once
// The lesson before the first trap: on the start overlay of a level that can tear a limb off
// (its solution comes with a losing script), before the player may act, the tutorial's hand
// holds the winch the trap tempts the player to pull while a strain meter fills from the rope's
// calm colour to red; then the panel tells what a tear means. The tap to start closes it. Once
// it has been seen to its end ("StrainLesson" = 1 in the settings store) it is not shown again;
// a player who tapped to start before the end sees it again on the next try. The panel takes no
// press: the tap to start stays the overlay's.

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace engine::ui {
class Image;
class RectTransform;
class Text;
}  // namespace engine::ui
namespace game::flow {
class LevelRating;
}

namespace game::level {

class Cursor;

class StrainLesson : public framework::InjectedMono {
 public:
  static constexpr const char* SeenKey = "StrainLesson";
  static constexpr float kFillSeconds = 2.5f;

  void OnSyncStart() override;
  bool IsShown() const;

  const char* KindName() const override { return "StrainLesson"; }
  static void Describe(engine::data::Kind<StrainLesson>& k);

 private:
  void OnStart(const framework::OnStartLevel&);
  engine::Task OpenCor();
  engine::Task LessonCor();
  void Fill(float t);

  engine::Ref<engine::SceneObject> _view;
  engine::Ref<Cursor> _hand;
  engine::Ref<engine::ui::RectTransform> _meter;  // the fill, grown across its bar
  engine::Ref<engine::ui::Image> _meterImage;
  engine::Ref<engine::ui::Text> _caption;
  // The panel's card, placed clear of the winch: at `_cardY.x` when the winch is in the lower
  // half of the screen, at `_cardY.y` when it is in the upper half.
  engine::Ref<engine::ui::RectTransform> _card;
  glm::vec2 _cardY{150.0f, -40.0f};
  glm::vec4 _calmColor{0.93f, 0.86f, 0.72f, 1.0f};
  glm::vec4 _strainedColor{0.9f, 0.12f, 0.1f, 1.0f};
  engine::Ref<flow::LevelRating> _rating;

  float _meterWidth = 0.0f;
  bool _started = false, _seenToEnd = false;
  engine::TaskHandle _frameTask;
};

}  // namespace game::level
