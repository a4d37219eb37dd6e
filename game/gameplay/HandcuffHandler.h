#pragma once
// HandcuffHandler: opens and closes the cuff below a rope head through the animator's float
// parameter "Blend" (0 open, 1 closed). A new move replaces the running one.

#include "engine/anim/Animator.h"
#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace game::gameplay {

class HandcuffHandler : public framework::InjectedMono {
 public:
  // The animator's id of the "Blend" parameter, computed once.
  static const int Blend;

  void Open();
  void Close();
  float BlendValue() const { return _blendValue; }

  const char* KindName() const override { return "HandcuffHandler"; }
  static void Describe(engine::data::Kind<HandcuffHandler>& k);

 private:
  // Moves the blend by a fraction of the way per frame (HandcuffOpenSpeed, not scaled by frame
  // time) until it is within 0.05 of the target.
  engine::Task SetBlendValue(float target);

  engine::Ref<engine::anim::Animator> _animator;
  engine::TaskHandle _frameTask;
  float _blendValue = 0.0f;
};

}  // namespace game::gameplay
