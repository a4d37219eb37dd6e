#pragma once
// Tuning of one simulated rope: how finely it is cut into particles, how heavy and stiff it is,
// and how hard the solver works on it each fixed step.

#include <glm/vec3.hpp>

namespace engine::rope {

struct RopeSettings {
  // Rest length of a segment between two particles. Paying out or taking in rope keeps every
  // segment at this length except the one at the cursor, which stays within 0.4 to 1.6 of it.
  float Resolution = 0.1f;
  // The shortest rest length the rope can take; shorter (or negative) lengths are clamped to it.
  float MinLength = 0.05f;
  // Mass of one particle. A body hanging from the rope may be a thousand times heavier.
  float ParticleMass = 0.02f;
  // Inverse stiffness of every segment (m/N). 0 is an inextensible rope.
  float Compliance = 0.0f;
  // Solver substeps per fixed step and constraint sweeps per substep.
  int Substeps = 8;
  int Iterations = 2;
  // Velocity damping of the rope particles, per second.
  float Damping = 1.0f;
  // Gravity in solver space (the local space of the rope's parent object).
  glm::vec3 Gravity{0.0f, -9.81f, 0.0f};
  // No particle moves faster than this; keeps a rope dragged across the screen in one frame sane.
  float MaxSpeed = 200.0f;
  // Long-range tethers from a rope's one pinned end keep a heavy load from stretching the rope:
  // no particle may be further from the pinned end than its rest distance along the rope.
  bool Tethers = true;
  // Particle slots allocated when the rope is built (0: enough for twice the built length).
  int Capacity = 0;
  // A rope never grows past this many particles; beyond it the cursor segment stretches instead.
  int MaxParticles = 4096;
};

}  // namespace engine::rope
