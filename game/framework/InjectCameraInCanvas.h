#pragma once
// Hands the scene's camera holder's camera to the canvas on this object, in step 1, so a
// canvas placed in camera space is drawn by that camera.

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "engine/ui/Canvas.h"
#include "game/framework/CameraHandler.h"
#include "game/framework/InjectedMono.h"

namespace game::framework {

class InjectCameraInCanvas : public InjectedMono {
 public:
  void OnSyncStart() override;

  const char* KindName() const override { return "InjectCameraInCanvas"; }
  static void Describe(engine::data::Kind<InjectCameraInCanvas>& k);

 private:
  engine::Ref<CameraHandler> _cameraHandler;  // In
  engine::Ref<engine::ui::Canvas> _canvas;    // Get
};

}  // namespace game::framework
