#pragma once
// RopeStrainColor: blinks a rope between its own colour and a strain colour that darkens with
// its strain (orange, then crimson, then deep purple: readable without telling red from green),
// once a second; and, when the rope is drawn as a tube, thickens it and rings it with running
// bulges as the strain grows (RopeRenderer::SetStrainLook), so the strain shows by shape too.
// The rope's renderer gets its own material, so ropes never change together.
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
class RopeRenderer;
}

namespace game::gameplay {

class RopeHandler;

class RopeStrainColor : public framework::InjectedMono {
 public:
  void OnSyncStart() override;
  // Strain 1.2 and below keeps the rope's colour, 3 and above is the darkest strain colour.
  void UpdateColor(float strain);
  // 0 at strain 1.2 and below, 1 at 3 and above, linear between.
  static float StrainShare(float strain);
  // The strain colour at share `t` for a rope whose own colour is `own`.
  static glm::vec4 StrainColor(const glm::vec4& own, float t);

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
  engine::Ref<engine::render::RopeRenderer> _tube;  // the renderer when it draws a tube
  float _share = 0.0f;             // the strain shown, 0 .. 1 (StrainShare)
};

}  // namespace game::gameplay
