#pragma once
// A showcase of the tutorial hand: it follows the real pointer, presses and releases with it,
// and shrinks away while the space key is held (growing back when it is let go).

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "engine/tween/Tween.h"

namespace game::level {

class Cursor;

class CursorHandler : public engine::Component {
 public:
  static constexpr int kSpaceKey = ' ';  // the space key's code
  static constexpr float kFadeTime = 0.3f;

  const char* KindName() const override { return "CursorHandler"; }
  static void Describe(engine::data::Kind<CursorHandler>& k);

 protected:
  void Awake() override;
  void Update() override;

 private:
  engine::Ref<Cursor> _cursor;
  glm::vec3 _startSize{1.0f};
  glm::vec3 _minSize{0.0f};
  engine::tween::Tween _deltaSizeTween;
};

}  // namespace game::level
