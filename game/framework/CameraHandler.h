#pragma once
// The canvas camera holder: a SingleMono on a camera's object, so every such holder in the
// active scene is an injection source for In fields of its type (canvases take their camera
// from it). Not the game's win camera mover of the same name, which lives in game::character.

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "engine/render/Camera.h"
#include "game/framework/SingleMono.h"

namespace game::framework {

class CameraHandler : public SingleMono {
 public:
  engine::Ref<engine::render::Camera> Camera;  // Get: the camera on this object

  const char* KindName() const override { return "CameraHandler"; }
  static void Describe(engine::data::Kind<CameraHandler>& k);
};

}  // namespace game::framework
