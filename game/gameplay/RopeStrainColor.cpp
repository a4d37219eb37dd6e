#include "game/gameplay/RopeStrainColor.h"

#include <glm/common.hpp>

#include "engine/core/Log.h"
#include "engine/core/KindCast.h"
#include "engine/render/Renderer.h"
#include "engine/render/RopeRenderer.h"
#include "engine/tween/RenderTweens.h"
#include "engine/core/SceneObject.h"
#include "game/framework/InjectionTable.h"
#include "game/gameplay/RopeHandler.h"
#include "game/util/AccessibilitySettings.h"
#include "game/util/FloatExtensionMethods.h"

namespace game::gameplay {

void RopeStrainColor::Describe(engine::data::Kind<RopeStrainColor>& k) {
  framework::Injection(k).Get("_renderer", &RopeStrainColor::_renderer);
}

glm::vec4 RopeStrainColor::StrainColor(const glm::vec4& own, float t) {
  // Light to dark as the strain rises, through hues told apart with any colour vision: the
  // rope's own colour, orange, crimson-magenta, deep purple. The falling lightness alone reads
  // as rising strain, also in grey.
  static constexpr glm::vec4 kStops[] = {
      {0.976f, 0.557f, 0.035f, 1.0f},  // orange #f98e09
      {0.737f, 0.216f, 0.329f, 1.0f},  // crimson #bc3754
      {0.341f, 0.063f, 0.431f, 1.0f},  // purple #57106e
  };
  t = util::FloatExtensionMethods::Clamp(t, 0.0f, 1.0f);
  if (t <= 1.0f / 3.0f) return glm::mix(own, kStops[0], t * 3.0f);
  if (t <= 2.0f / 3.0f) return glm::mix(kStops[0], kStops[1], t * 3.0f - 1.0f);
  return glm::mix(kStops[1], kStops[2], t * 3.0f - 2.0f);
}

float RopeStrainColor::StrainShare(float strain) {
  const float s = util::FloatExtensionMethods::Clamp(strain, 1.2f, 3.0f);
  return (s - 3.0f + 1.8f) / 1.8f;
}

void RopeStrainColor::OnSyncStart() {
  if (!_renderer) throw engine::Error("RopeStrainColor on \"" + GetSceneObject().Path() + "\" needs a renderer on its object");
  _startColor = _renderer->GetMaterial()->Color();
  _targetColor = _startColor;
  _rope = engine::Ref<RopeHandler>(GetSceneObject().GetComponentInParent<RopeHandler>());
  _tube = engine::Ref<engine::render::RopeRenderer>(engine::KindCast<engine::render::RopeRenderer>(_renderer.Get()));
  _frameTask = StartTask(PingPongColor());
}

void RopeStrainColor::UpdateColor(float strain) {
  _share = StrainShare(strain);
  _targetColor = StrainColor(_startColor, _share);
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
  if (_targetColor == _startColor) _share = 0.0f;
  if (engine::render::RopeRenderer* tube = _tube.Get())
    tube->SetStrainLook(_share, !util::AccessibilitySettings::IsReducedMotion());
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
