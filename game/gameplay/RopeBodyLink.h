#pragma once
// RopeBodyLink: lets a rope hold a rigid body both ways. The rope kit couples a dynamic rope end
// with whatever RopeBody sits on the end's target object; this component is that RopeBody for
// the object's Rigidbody. A rope head carries one, so a dropped head hangs on its rope and the
// rope's pull moves it, while a kinematic head (dragged, cuffed, at rest) simply drags the rope.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "engine/physics/Rigidbody.h"
#include "engine/rope/RopeBody.h"

namespace game::gameplay {

class RopeBodyLink : public engine::Component, public engine::rope::RopeBody {
 public:
  State RopeBodyState() const override;
  void ApplyRopeImpulse(const glm::vec3& impulse, const glm::vec3& positionCorrection) override;

  const char* KindName() const override { return "RopeBodyLink"; }

 private:
  engine::physics::Rigidbody* Body() const;
};

}  // namespace game::gameplay
