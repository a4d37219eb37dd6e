#pragma once
// CameraFocusPoint: the point a won level's camera closes in on; in levels with several
// characters, their common parent and pivot, turning about its own up axis after the win.

#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace game::character {

class CameraFocusPoint : public framework::InjectedMono {
 public:
  void StartRotate();

  const char* KindName() const override { return "CameraFocusPoint"; }
  static void Describe(engine::data::Kind<CameraFocusPoint>& k);

 private:
  engine::Task RotateCharacter();
};

}  // namespace game::character
