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
  // Solver substeps per fixed step and constraint passes per substep. A substep is never shorter
  // than 1/960 s (a fixed step of 1/120 s takes at most 8).
  int Substeps = 8;
  int Iterations = 2;
  // How a pass solves the chain's segments. ChainSolve: all segments at once, by one linear solve
  // along the chain (a tridiagonal system: exact for the linearised chain, so a rope keeps its length
  // under its own weight and under a heavy load). Off: one Gauss-Seidel sweep per pass. A rope pulled
  // straight past its rest length between held ends has no solution to find; it is swept instead,
  // which stretches it evenly. Without tethers a heavy body's share of each correction is
  // overstated a little (it swings some per cent fast at substeps of 1/120 s or longer).
  bool ChainSolve = true;
  // Velocity damping of the rope particles, per second.
  float Damping = 1.0f;
  // Gravity in solver space (the local space of the rope's parent object).
  glm::vec3 Gravity{0.0f, -9.81f, 0.0f};
  // No particle moves faster than this; keeps a rope dragged across the screen in one frame sane.
  float MaxSpeed = 200.0f;
  // Long-range tethers from a rope's one pinned end keep a heavy load from stretching the rope:
  // no particle may be further from the pinned end than its rest distance along the rope.
  bool Tethers = true;
  // Collision thickness of the rope around its particles, and the friction of its contacts with
  // obstacles (see RopeSolver::SetObstacles).
  float Radius = 0.03f;
  float Friction = 0.5f;
  // Particle slots allocated when the rope is built (0: enough for twice the built length).
  int Capacity = 0;
  // A rope never grows past this many particles; beyond it the cursor segment stretches instead.
  int MaxParticles = 4096;
};

}  // namespace engine::rope
