#include "game/character/CameraHandler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "game/character/CharacterMid.h"
#include "game/character/IKHandler.h"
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

namespace {
// Drawn around a bone: the limb's thickness, the hair, a shoe.
constexpr float kBodyRadius = 0.18f;
// Kept free at each edge of the frame, as a share of its half-width and half-height.
constexpr float kEdgeMargin = 0.1f;
// Directions the closing turn is sampled at.
constexpr int kTurnSamples = 16;
}  // namespace

void CameraHandler::OnSyncStart() {
  if (engine::Scene* scene = GetSceneObject().GetScene()) (void)scene->ComponentsOfKind<IKHandler>();
}

float CameraHandler::CloseUpFieldOfView(const glm::vec3& position, float floor) const {
  engine::Scene* scene = GetSceneObject().GetScene();
  if (!_camera || !scene) return floor;
  const glm::quat inverse = glm::inverse(GetTransform().Rotation());
  const float aspect = std::max(1e-3f, _camera->Aspect());
  // The scene's list of characters, read in the win's frame without building one of our own.
  size_t characters = 0;
  for (IKHandler* character : scene->ComponentsOfKind<IKHandler>())
    if (character->GetSceneObject().ActiveInHierarchy()) ++characters;
  // The tangent of the half-angle each axis needs: the view's x counts through the aspect.
  float need = std::tan(glm::radians(floor) * 0.5f);
  for (IKHandler* character : scene->ComponentsOfKind<IKHandler>()) {
    if (!character->GetSceneObject().ActiveInHierarchy()) continue;
    // A lone character turns about its middle, several turn together about the focus point.
    glm::vec3 axis = character->GetTransform().Position();
    if (characters > 1 && _cameraFocusPoint)
      axis = _cameraFocusPoint->GetTransform().Position();
    else if (auto* mid = character->GetSceneObject().GetComponentInChildren<CharacterMid>(false))
      axis = mid->GetTransform().Position();
    character->GetSceneObject().ForEachInHierarchy([&](engine::SceneObject& bone) {
      if (!bone.ActiveInHierarchy()) return;
      const glm::vec3 offset = bone.GetTransform().Position() - axis;
      const float radius = std::hypot(offset.x, offset.z), start = std::atan2(offset.z, offset.x);
      for (int i = 0; i < kTurnSamples; ++i) {
        const float a = start + 6.2831853f * static_cast<float>(i) / kTurnSamples;
        const glm::vec3 p = axis + glm::vec3(radius * std::cos(a), offset.y, radius * std::sin(a));
        const glm::vec3 local = inverse * (p - position);
        const float depth = local.z - kBodyRadius;
        if (depth < 0.05f) continue;  // at or behind the lens: no angle shows it
        const float x = (std::abs(local.x) + kBodyRadius) / depth / aspect, y = (std::abs(local.y) + kBodyRadius) / depth;
        need = std::max(need, std::max(x, y) / (1.0f - kEdgeMargin));
      }
    });
  }
  return std::min(120.0f, glm::degrees(2.0f * std::atan(need)));
}

void CameraHandler::SetCameraPosition(const framework::FinishSignal& data) {
  const bool first = !_finished;
  _finished = true;
  if (!first || !data.IsWin) return;
  if (util::AccessibilitySettings::IsReducedMotion()) return;  // the camera stays where the player had it
  const gameplay::GeneralConfigs& c = gameplay::GeneralOf(*this);
  glm::vec3 target = GetTransform().Position();
  if (_cameraFocusPoint) {
    target = util::VectorExtensionMethods::SetZ(_cameraFocusPoint->GetTransform().Position(), GetTransform().Position().z);
    engine::tween::Tweens::Move(GetTransform(), target, c.FinalCameraTime);
  }
  if (_camera)
    engine::tween::Tweens::FieldOfView(*_camera, CloseUpFieldOfView(target, c.FinalTaretCameraFieldOfView), c.FinalCameraTime);
}

}  // namespace game::character
