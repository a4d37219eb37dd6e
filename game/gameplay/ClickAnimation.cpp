/*
 * Eases the button's vertical scale toward a target that the click methods switch and the frame
 * update follows.
 */
#include "game/gameplay/ClickAnimation.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "game/framework/InjectionTable.h"
#include "game/gameplay/Configs.h"

namespace game::gameplay {

void ClickAnimation::Describe(engine::data::Kind<ClickAnimation>& k) { (void)framework::Injection(k); }

void ClickAnimation::OnSyncStart() {
  // The authored height is what ClickUp later returns to, so it must be read before any easing.
  _clickUpSize = GetTransform().LocalScale().y;
  _targetScale = _clickUpSize;
  _started = true;
}

void ClickAnimation::ClickDown() { _targetScale = AnimationOf(*this).ClickDownSize; }

void ClickAnimation::ClickUp() { _targetScale = _clickUpSize; }

void ClickAnimation::Update() {
  // Before the level's start-up the target is not known yet; the button stays as authored.
  if (!_started) return;
  glm::vec3 scale = GetTransform().LocalScale();
  // At speed 3 and a 0.02 s frame k is 0.06, so 1 moves to 1.18 on the way to 4. The cap prevents
  // overshoot on long frames.
  const float k = std::min(1.0f, AnimationOf(*this).ClickSpeed * engine::Time::Get().deltaTime);
  scale.y = scale.y + (_targetScale - scale.y) * k;
  GetTransform().SetLocalScale(scale);
}

}  // namespace game::gameplay
