#pragma once
// RopeBody: what a rope needs of a dynamic rigid body to couple with it both ways. The physics
// side implements it on its body component; a RopeAttachment of kind Dynamic finds it on its
// target's object and, every fixed step, reads the body's state before the rope step and hands the
// rope's impulse back after it.

#include <glm/vec3.hpp>

namespace engine::rope {

class RopeBody {
 public:
  virtual ~RopeBody() = default;

  // World-space state at the body's centre of mass.
  struct State {
    glm::vec3 Position{0.0f};
    glm::vec3 Velocity{0.0f};
    float InverseMass = 0.0f;  // 0 while the body is kinematic: it then drags the rope, nothing more
    bool UseGravity = true;    // whether the body's own step adds gravity
  };
  virtual State RopeBodyState() const = 0;

  // The rope's pull during the step just taken, in world space. Add `impulse` (kg·m/s) to the body
  // before its own step (velocity change impulse × inverse mass); a body integrated with
  // semi-implicit Euler then ends its step where the rope put it. `positionCorrection` is where the
  // rope put the body minus where its free flight would have taken it, for bodies moved directly.
  virtual void ApplyRopeImpulse(const glm::vec3& impulse, const glm::vec3& positionCorrection) = 0;
};

}  // namespace engine::rope
