/*
 * Divides the pointer position by the current screen size: (960, 270) on 1920 by 1080 gives (0.5,
 * 0.25).
 */
#include "game/util/InputNormalized.h"

#include "engine/core/Engine.h"

namespace game::util {

glm::vec2 InputNormalized::GetMousePos() {
  engine::Engine& engine = engine::Engine::Get();
  const glm::vec2 screen(engine.ScreenSize());
  return engine.GetInput().MousePosition() / screen;
}

}  // namespace game::util
