#pragma once
// The game's camera mover, on the level's camera: on a won level it glides toward the focus
// point (keeping its own z) and narrows its field of view; only when the win is the scene's
// first finish. Not the framework's camera holder.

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
  // Tagged handler of FinishSignal; a lost level leaves the camera where it is.
  void SetCameraPosition(const framework::FinishSignal& data);

  engine::Ref<engine::render::Camera> _camera;
  engine::Ref<CameraFocusPoint> _cameraFocusPoint;
  bool _finished = false;
};

}  // namespace game::character
