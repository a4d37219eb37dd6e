#pragma once
// The tutorial's on-screen hand with a ring round the fingertip, on a canvas laid out in screen
// pixels. A press is shown by the ring widening to 1.5 times its rest size and fading to 0.2, a
// release by the ring shrinking back and turning opaque, each over ClickTime. The rope tutorial
// moves it through its demonstrations; CursorHandler makes it follow the real pointer.
//
// The parts (the hand and ring objects, their rectangles and the ring's image) are taken when
// the cursor is created; a cursor created before its parts were set takes them at first use.

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "engine/tween/Tween.h"

namespace engine::ui {
class Image;
class RectTransform;
}  // namespace engine::ui

namespace game::level {

class Cursor : public engine::Component {
 public:
  static constexpr float ClickTime = 0.4f;

  // At the pointer's current screen position.
  void SetPosition();
  // At screen position (x, y, 0), in pixels from the bottom left.
  void SetPosition(glm::vec2 position);
  void ClickDown();
  void ClickUp();
  // The ring back at rest (size and full opacity) within 0.01 s.
  void ResetClick();

  engine::ui::RectTransform* Ring() const { return _ringRT.Get(); }
  engine::ui::Image* RingImage() const { return _ringImg.Get(); }
  glm::vec2 StartRing() const { return _startRing; }

  const char* KindName() const override { return "Cursor"; }
  static void Describe(engine::data::Kind<Cursor>& k);

 protected:
  void Awake() override;

 private:
  void TakeParts();
  void AnimateRing(glm::vec2 size, float alpha, float time, bool keep);

  engine::Ref<engine::SceneObject> _hand;
  engine::Ref<engine::SceneObject> _ring;
  engine::Ref<engine::ui::RectTransform> _handRT;
  engine::Ref<engine::ui::RectTransform> _ringRT;
  engine::Ref<engine::ui::RectTransform> _cursorRT;
  glm::vec2 _startRing{0.0f};
  glm::vec2 _maxRing{0.0f};
  engine::Ref<engine::ui::Image> _ringImg;
  engine::tween::Tween _ringScale;
  engine::tween::Tween _ringFade;
  bool _partsTaken = false;
};

}  // namespace game::level
