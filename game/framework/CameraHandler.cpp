/*
 * Has injection fill Camera with the first camera component on the holder's own object.
 */
#include "game/framework/CameraHandler.h"

#include "game/framework/InjectionTable.h"

namespace game::framework {

void CameraHandler::Describe(engine::data::Kind<CameraHandler>& k) {
  Injection(k).Get("Camera", &CameraHandler::Camera);
}

}  // namespace game::framework
