#include "game/gameplay/RopeStrainColor.h"

#include <glm/common.hpp>

#include "engine/core/Log.h"
#include "engine/render/Renderer.h"
#include "engine/tween/RenderTweens.h"
#include "engine/core/SceneObject.h"
#include "game/framework/InjectionTable.h"
#include "game/gameplay/RopeHandler.h"
#include "game/util/FloatExtensionMethods.h"

namespace game::gameplay {

void RopeStrainColor::Describe(engine::data::Kind<RopeStrainColor>& k) {
  framework::Injection(k).Get("_renderer", &RopeStrainColor::_renderer);
}

void RopeStrainColor::OnSyncStart() {
  if (!_renderer) throw engine::Error("RopeStrainColor on \"" + GetSceneObject().Path() + "\" needs a renderer on its object");
  _startColor = _renderer->GetMaterial()->Color();
  _targetColor = _startColor;
  _rope = engine::Ref<RopeHandler>(GetSceneObject().GetComponentInParent<RopeHandler>());
  _frameTask = StartTask(PingPongColor());
}

void RopeStrainColor::UpdateColor(float strain) {
  const float s = util::FloatExtensionMethods::Clamp(strain, 1.2f, 3.0f);
  const float t = (s - 3.0f + 1.8f) / 1.8f;
  _targetColor = glm::mix(_startColor, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f), t);
  _reported = true;
}

void RopeStrainColor::LateUpdate() {
  // Pulls report during the frame tasks, before this step; a frame without a report reads the
  // rope itself, as long as the colour shows a strain (a rope no pull has reported on is not
  // read at all: that also leaves a rope not yet built to be built where it always was).
  if (!_reported && _rope && _targetColor != _startColor) {
    try {
      UpdateColor(_rope->RopeStrain());
    } catch (const engine::Error& e) {
      // A rope handler without its rope: the colour keeps to the reports, said once.
      engine::Log::Warning("RopeStrainColor on \"" + GetSceneObject().Path() + "\" cannot read its rope: " + e.what());
      _rope = {};
    }
  }
  _reported = false;
  // The strain is gone while the blink heads for red: it turns back now, not half a second on.
  if (_targetColor == _startColor && _blinkTarget != _startColor && _renderer) Blink(_startColor);
}

void RopeStrainColor::Blink(const glm::vec4& to) {
  _tween.Kill();
  _tween = engine::tween::Tweens::Color(*_renderer, to, 0.5f);
  _blinkTarget = to;
}

engine::Task RopeStrainColor::PingPongColor() {
  for (;;) {
    if (!_renderer) co_return;
    Blink(_targetColor);
    co_await engine::WaitSeconds(0.5);
    if (!_renderer) co_return;
    Blink(_startColor);
    co_await engine::WaitSeconds(0.5);
  }
}

}  // namespace game::gameplay
