#include "game/character/CameraHandler.h"

#include "engine/render/Camera.h"
#include "engine/tween/RenderTweens.h"
#include "engine/tween/Tweens.h"
#include "game/character/CameraFocusPoint.h"
#include "game/framework/InjectionTable.h"
#include "game/gameplay/Configs.h"
#include "game/util/AccessibilitySettings.h"
#include "game/util/VectorExtensionMethods.h"

namespace game::character {

void CameraHandler::Describe(engine::data::Kind<CameraHandler>& k) {
  framework::Injection(k)
      .Get("_camera", &CameraHandler::_camera)
      .Find("_cameraFocusPoint", &CameraHandler::_cameraFocusPoint)
      .Sub<&CameraHandler::SetCameraPosition>("SetCameraPosition");
}

void CameraHandler::SetCameraPosition(const framework::FinishSignal& data) {
  const bool first = !_finished;
  _finished = true;
  if (!first || !data.IsWin) return;
  if (util::AccessibilitySettings::IsReducedMotion()) return;  // the camera stays where the player had it
  const gameplay::GeneralConfigs& c = gameplay::GeneralOf(*this);
  if (_cameraFocusPoint) {
    const glm::vec3 target = util::VectorExtensionMethods::SetZ(_cameraFocusPoint->GetTransform().Position(),
                                                                GetTransform().Position().z);
    engine::tween::Tweens::Move(GetTransform(), target, c.FinalCameraTime);
  }
  if (_camera) engine::tween::Tweens::FieldOfView(*_camera, c.FinalTaretCameraFieldOfView, c.FinalCameraTime);
}

}  // namespace game::character
