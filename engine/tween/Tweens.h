#pragma once
// Ready-made tweens of transforms and plain floats. Each takes its start value from the target
// when it first advances and lives as long as the target does.
//
//   Tweens::Move(head.GetTransform(), point.Position(), 0.4f);
//   Tweens::Rotate(head.GetTransform(), startRotation, 0.3f);
//
// Colour, field-of-view and user-interface tweens are in RenderTweens.h and UiTweens.h.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <functional>

#include "engine/core/Ref.h"
#include "engine/tween/Tween.h"

namespace engine {
class Transform;
}

namespace engine::tween::Tweens {

// World position.
Tween Move(Transform& target, const glm::vec3& endPosition, float duration);
// Position relative to the parent.
Tween LocalMove(Transform& target, const glm::vec3& endPosition, float duration);
// World rotation, along the shorter arc.
Tween Rotate(Transform& target, const glm::quat& endRotation, float duration);
// Rotation relative to the parent, along the shorter arc.
Tween LocalRotate(Transform& target, const glm::quat& endRotation, float duration);
// Local scale.
Tween Scale(Transform& target, const glm::vec3& endScale, float duration);
// A float from `from` to `to`, handed to `onValue` at every step; the tween lives as long as
// `owner` (nullptr: until it ends or is killed).
Tween Float(Ref<Object> owner, float from, float to, float duration, std::function<void(float)> onValue);

}  // namespace engine::tween::Tweens
