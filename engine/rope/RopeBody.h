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

  // World-space state at the body's centre of mass: a dynamic body where the last physics step put
  // it, a kinematic one where its transform is now.
  struct State {
    glm::vec3 Position{0.0f};
    glm::vec3 Velocity{0.0f};
    float InverseMass = 0.0f;  // 0 while the body is kinematic: it then drags the rope, nothing more
    bool UseGravity = true;    // whether the body's own step adds gravity
  };
  virtual State RopeBodyState() const = 0;

  // The rope's correction for the step just taken, in world space, to apply before the body's own
  // step: move the body by `positionCorrection` (velocity kept) and add `impulse` (kg·m/s). A body
  // integrated with semi-implicit Euler then ends its step at the rope's end position with the
  // rope's end velocity (see BodyFeedback in RopeSolver.h). Apply both, always.
  virtual void ApplyRopeImpulse(const glm::vec3& impulse, const glm::vec3& positionCorrection) = 0;
};

}  // namespace engine::rope
