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
  state.Position = body->WorldCenterOfMass();
  state.Velocity = body->IsKinematic() ? glm::vec3(0.0f) : body->Velocity();
  state.InverseMass = body->InverseMass();
  state.UseGravity = body->UseGravity();
  return state;
}

void RopeBodyLink::ApplyRopeImpulse(const glm::vec3& impulse, const glm::vec3&) {
  engine::physics::Rigidbody* body = Body();
  if (!body || body->IsKinematic() || !Finite(impulse)) return;
  body->ApplyImpulseAtPoint(impulse, body->WorldCenterOfMass());
}

}  // namespace game::gameplay
