#include "game/gameplay/RopeBodyLink.h"

#include <cmath>

#include "engine/core/SceneObject.h"

namespace game::gameplay {

namespace {
bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

engine::physics::Rigidbody* RopeBodyLink::Body() const {
  auto* body = GetSceneObject().GetComponent<engine::physics::Rigidbody>();
  return body && body->IsActiveAndEnabled() ? body : nullptr;
}

engine::rope::RopeBody::State RopeBodyLink::RopeBodyState() const {
  State state;
  engine::physics::Rigidbody* body = Body();
  if (!body) {
    // No body to move: the rope end follows the object like a kinematic one.
    state.Position = GetTransform().Position();
    return state;
  }
  // A kinematic body is where its (animated) transform is now; a dynamic one where physics put it.
  state.Position = body->IsKinematic() ? body->PoseCenterOfMass() : body->WorldCenterOfMass();
  state.Velocity = body->IsKinematic() ? glm::vec3(0.0f) : body->Velocity();
  state.InverseMass = body->InverseMass();
  // A body that has fallen asleep (a ragdoll come to rest on its ropes) holds the rope like a
  // kinematic one until something wakes it: the rope's support would otherwise wake it every step.
  if (body->IsSleeping()) {
    state.Velocity = glm::vec3(0.0f);
    state.InverseMass = 0.0f;
  }
  state.UseGravity = body->UseGravity();
  return state;
}

void RopeBodyLink::ApplyRopeImpulse(const glm::vec3& impulse, const glm::vec3& positionCorrection) {
  engine::physics::Rigidbody* body = Body();
  if (!body || body->IsKinematic() || body->IsSleeping() || !Finite(impulse) || !Finite(positionCorrection)) return;
  // The rope's protocol: the correction and the impulse, then the physics step lands the body on
  // the rope's end with the rope's end velocity.
  body->ApplyPositionCorrection(positionCorrection);
  body->ApplyImpulseAtPoint(impulse, body->WorldCenterOfMass());
}

}  // namespace game::gameplay
