#include "game/framework/InjectCameraInCanvas.h"

#include "engine/core/Log.h"
#include "game/framework/InjectionTable.h"

namespace game::framework {

void InjectCameraInCanvas::Describe(engine::data::Kind<InjectCameraInCanvas>& k) {
  Injection(k).In("_cameraHandler", &InjectCameraInCanvas::_cameraHandler).Get("_canvas", &InjectCameraInCanvas::_canvas);
}

void InjectCameraInCanvas::OnSyncStart() {
  // A scene authored without a canvas or a camera holder keeps its canvas as it is.
  if (!_canvas || !_cameraHandler) {
    engine::Log::Warning("InjectCameraInCanvas on \"" + GetSceneObject().Path() + "\" has no " +
                         (_canvas ? "CameraHandler in the scene" : "Canvas on its object") + "; the canvas keeps its camera");
    return;
  }
  _canvas->worldCamera = _cameraHandler->Camera;
}

}  // namespace game::framework
