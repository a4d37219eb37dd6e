#pragma once
// RopeStrainColor: blinks a rope between its own colour and a red that deepens with its strain,
// once a second. The rope's renderer gets its own material, so ropes never change together.
//
// The strain comes from the pulls (UpdateColor, every step of a pull, for the pulled rope and
// every other one); in a frame without a report the rope's own strain is read, so a rope let go,
// reeled home or left slack by a tear shows what it is, not the last pull's red. When the strain
// falls to nothing while the blink is on its way to red, the blink turns back at once.

#include <glm/vec4.hpp>

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "engine/tween/Tween.h"
#include "game/framework/InjectedMono.h"

namespace engine::render {
class Renderer;
}

namespace game::gameplay {

class RopeHandler;

class RopeStrainColor : public framework::InjectedMono {
 public:
  void OnSyncStart() override;
  // Strain 1.2 and below keeps the rope's colour, 3 and above is opaque red, linear between.
  void UpdateColor(float strain);

  const glm::vec4& StartColor() const { return _startColor; }
  const glm::vec4& TargetColor() const { return _targetColor; }

  const char* KindName() const override { return "RopeStrainColor"; }
  static void Describe(engine::data::Kind<RopeStrainColor>& k);

 protected:
  void LateUpdate() override;

 private:
  engine::Task PingPongColor();
  void Blink(const glm::vec4& to);

  engine::Ref<engine::render::Renderer> _renderer;
  glm::vec4 _startColor{1.0f};
  glm::vec4 _targetColor{1.0f};
  engine::TaskHandle _frameTask;
  engine::Ref<RopeHandler> _rope;  // the rope coloured, read in frames without a report
  engine::tween::Tween _tween;     // the running half of the blink
  bool _reported = false;          // UpdateColor was called since the last LateUpdate
  glm::vec4 _blinkTarget{1.0f};    // where the running half of the blink goes
};

}  // namespace game::gameplay
