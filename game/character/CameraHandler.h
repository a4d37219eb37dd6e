#pragma once
// The game's camera mover, on the level's camera: on a won level it glides toward the focus
// point (keeping its own z) and narrows its field of view; only when the win is the scene's
// first finish. Not the framework's camera holder.
//
// The close-up never crops the pose: the field of view it narrows to is the tuned one or, when
// that would cut a body, the narrowest that keeps every character whole through its closing
// turn (every bone, with a limb's thickness around it, swept about the axis it turns on, inside
// the frame less a margin) seen from where the camera is going.

#include <glm/vec3.hpp>

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace engine::render {
class Camera;
}

namespace game::character {

class CameraFocusPoint;

class CameraHandler : public framework::InjectedMono {
 public:
  const char* KindName() const override { return "character.CameraHandler"; }
  static void Describe(engine::data::Kind<CameraHandler>& k);

 private:
  // Has the scene keep its list of characters from the start, for the win's close-up to read.
  void OnSyncStart() override;
  // Tagged handler of FinishSignal; a lost level leaves the camera where it is.
  void SetCameraPosition(const framework::FinishSignal& data);
  // The narrowest field of view (degrees) that shows every character whole through its turn from
  // a camera at `position` with the camera's rotation; `floor` when that is wide enough already.
  float CloseUpFieldOfView(const glm::vec3& position, float floor) const;

  engine::Ref<engine::render::Camera> _camera;
  engine::Ref<CameraFocusPoint> _cameraFocusPoint;
  bool _finished = false;
};

}  // namespace game::character
