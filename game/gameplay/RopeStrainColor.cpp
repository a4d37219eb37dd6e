/*
 * Blinks a rope in step with its strain. UpdateColor only stores a target colour; the endless task
 * begun at start-up tweens the material to it and back, half a second each way, so a new target
 * shows at the next swing out.
 */
#include "game/gameplay/RopeStrainColor.h"

#include <glm/common.hpp>

#include "engine/core/Log.h"
#include "engine/render/Renderer.h"
#include "engine/tween/RenderTweens.h"
#include "game/framework/InjectionTable.h"
#include "game/util/FloatExtensionMethods.h"

namespace game::gameplay {

void RopeStrainColor::Describe(engine::data::Kind<RopeStrainColor>& k) {
  framework::Injection(k).Get("_renderer", &RopeStrainColor::_renderer);
}

void RopeStrainColor::OnSyncStart() {
  if (!_renderer) throw engine::Error("RopeStrainColor on \"" + GetSceneObject().Path() + "\" needs a renderer on its object");
  _startColor = _renderer->GetMaterial()->Color();
  _targetColor = _startColor;
  _frameTask = StartTask(PingPongColor());
}

void RopeStrainColor::UpdateColor(float strain) {
  const float s = util::FloatExtensionMethods::Clamp(strain, 1.2f, 3.0f);
  // Maps strain 1.2 to 3 onto 0 to 1: strain 2.1 gives (2.1 - 3 + 1.8) / 1.8 = 0.5, halfway to
  // red.
  const float t = (s - 3.0f + 1.8f) / 1.8f;
  _targetColor = glm::mix(_startColor, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f), t);
}

engine::Task RopeStrainColor::PingPongColor() {
  for (;;) {
    if (!_renderer) co_return;
    engine::tween::Tweens::Color(*_renderer, _targetColor, 0.5f);
    co_await engine::WaitSeconds(0.5);
    if (!_renderer) co_return;
    engine::tween::Tweens::Color(*_renderer, _startColor, 0.5f);
    co_await engine::WaitSeconds(0.5);
  }
}

}  // namespace game::gameplay
