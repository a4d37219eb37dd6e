/*
 * Builds each tween by handing Tween::To a target, a getter, a setter, an end value and a
 * duration. The lambdas capture a raw pointer to the transform, so they may run only while it
 * exists; the same pointer is passed as the tween's target to tie the two lifetimes together.
 * World and local variants differ only in the accessor pair.
 */
#include "engine/tween/Tweens.h"

#include <utility>

#include "engine/core/Transform.h"

namespace engine::tween::Tweens {

Tween Move(Transform& target, const glm::vec3& endPosition, float duration) {
  Transform* t = &target;
  return Tween::To(
      t, [t] { return t->Position(); }, [t](const glm::vec3& p) { t->SetPosition(p); }, endPosition, duration);
}

// Getter and setter must use the same space: reading a world position and writing a local one
// would make a parented object jump.
Tween LocalMove(Transform& target, const glm::vec3& endPosition, float duration) {
  Transform* t = &target;
  return Tween::To(
      t, [t] { return t->LocalPosition(); }, [t](const glm::vec3& p) { t->SetLocalPosition(p); }, endPosition,
      duration);
}

Tween Rotate(Transform& target, const glm::quat& endRotation, float duration) {
  Transform* t = &target;
  return Tween::To(
      t, [t] { return t->Rotation(); }, [t](const glm::quat& q) { t->SetRotation(q); }, endRotation, duration);
}

Tween LocalRotate(Transform& target, const glm::quat& endRotation, float duration) {
  Transform* t = &target;
  return Tween::To(
      t, [t] { return t->LocalRotation(); }, [t](const glm::quat& q) { t->SetLocalRotation(q); }, endRotation,
      duration);
}

Tween Scale(Transform& target, const glm::vec3& endScale, float duration) {
  Transform* t = &target;
  return Tween::To(
      t, [t] { return t->LocalScale(); }, [t](const glm::vec3& s) { t->SetLocalScale(s); }, endScale, duration);
}

// The getter returns the captured `from`, so the start does not depend on the owner's state. An
// empty onValue is skipped at each step.
Tween Float(Ref<Object> owner, float from, float to, float duration, std::function<void(float)> onValue) {
  return Tween::To(
      std::move(owner), [from] { return from; },
      [onValue = std::move(onValue)](float v) {
        if (onValue) onValue(v);
      },
      to, duration);
}

}  // namespace engine::tween::Tweens
