#pragma once
// What a particle system hands the renderer each frame: its live particles in world space.
// The particle system owns the batch (or fills the one of its object's ParticleRenderer).

#include <glm/glm.hpp>

#include <vector>

namespace engine::render {

struct Particle {
  glm::vec3 position{0.0f};  // world space
  glm::vec4 color{1.0f};
  float size = 0.1f;         // edge length of the quad, world units
  float rotation = 0.0f;     // degrees about the view axis
};

struct ParticleBatch {
  std::vector<Particle> particles;
  void Clear() { particles.clear(); }
  void Add(const Particle& p) { particles.push_back(p); }
};

}  // namespace engine::render
