/*
 * Moves the cuff's animator blend toward open or closed in a frame task, with one task running at
 * a time.
 */
#include "game/gameplay/HandcuffHandler.h"

#include <algorithm>
#include <cmath>

#include "game/framework/InjectionTable.h"
#include "game/gameplay/Configs.h"

namespace game::gameplay {

const int HandcuffHandler::Blend = engine::anim::Animator::StringToHash("Blend");

void HandcuffHandler::Describe(engine::data::Kind<HandcuffHandler>& k) {
  framework::Injection(k).Get("_animator", &HandcuffHandler::_animator);
}

void HandcuffHandler::Open() {
  // Stopped before the new task is made, since that one takes its first step at once.
  _frameTask.Stop();
  _frameTask = StartTask(SetBlendValue(0.0f));
}

void HandcuffHandler::Close() {
  _frameTask.Stop();
  _frameTask = StartTask(SetBlendValue(1.0f));
}

engine::Task HandcuffHandler::SetBlendValue(float target) {
  // With a rate of 0.5, closing from 0 gives 0.5, 0.75, 0.875, 0.9375 and 0.96875, then stops
  // without snapping to 1.
  while (std::fabs(target - _blendValue) > 0.05f) {
    const float rate = std::min(1.0f, std::max(0.0f, AnimationOf(*this).HandcuffOpenSpeed));
    _blendValue = _blendValue + (target - _blendValue) * rate;
    if (_animator) _animator->SetFloat(Blend, _blendValue);
    co_await engine::NextFrame();
  }
}

}  // namespace game::gameplay
