/*
 * Turns the object about its y axis with a task that advances once per frame and has no end of its
 * own.
 */
#include "game/character/CameraFocusPoint.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "game/framework/InjectionTable.h"
#include "game/gameplay/Configs.h"

namespace game::character {

void CameraFocusPoint::Describe(engine::data::Kind<CameraFocusPoint>& k) { (void)framework::Injection(k); }

void CameraFocusPoint::StartRotate() { StartTask(RotateCharacter()); }

engine::Task CameraFocusPoint::RotateCharacter() {
  for (;;) {
    // Scaled by frame time: a speed of 30 over 0.02 seconds gives 0.6 degrees.
    const float degrees = gameplay::GeneralOf(*this).FinalCharacterrotationSpoeed * engine::Time::Get().deltaTime;
    GetTransform().Rotate(glm::vec3(0.0f, degrees, 0.0f), true);
    co_await engine::NextFrame();
  }
}

}  // namespace game::character
