/*
 * Copies mass and drags between bodies, or resets them, doing nothing when no own body was
 * injected.
 */
#include "game/gameplay/DirectionPoint.h"

#include "game/framework/InjectionTable.h"

namespace game::gameplay {

void DirectionPoint::Describe(engine::data::Kind<DirectionPoint>& k) {
  framework::Injection(k).Get("Rigidbody", &DirectionPoint::Rigidbody);
}

// The kinematic flag is not copied here, although Detach clears it.
void DirectionPoint::Attach(engine::physics::Rigidbody& body) {
  if (!Rigidbody) return;
  Rigidbody->SetMass(body.Mass());
  Rigidbody->SetDrag(body.Drag());
  Rigidbody->SetAngularDrag(body.AngularDrag());
}

void DirectionPoint::Detach() {
  if (!Rigidbody) return;
  // Fixed values are written; whatever the body had before Attach is not restored.
  Rigidbody->SetMass(1.0f);
  Rigidbody->SetDrag(0.0f);
  Rigidbody->SetAngularDrag(0.0f);
  Rigidbody->SetIsKinematic(false);
}

}  // namespace game::gameplay
