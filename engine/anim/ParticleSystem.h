#pragma once
// A burst particle emitter, simulated here in world space and drawn by a particle renderer that
// reads Particles().
//
// Play() emits Count particles at once from the object's world position, into a cone of
// SpreadAngle degrees (half angle) around the object's local Direction, at StartSpeed (varied
// by SpeedVariation, a fraction). Each lives Lifetime seconds (varied by LifetimeVariation),
// falls with GravityModifier times the world's gravity (9.81 down), and fades from StartColor
// to EndColor and from StartSize to EndSize over its life. The emitter plays until its last
// particle has died. Random numbers come from the emitter's own generator, seeded once from the
// engine's seeded generator, so a run is the same run every time and particles never change the
// game's own random sequence.
//
// Authored fields (scene files): "Count", "Lifetime", "LifetimeVariation", "StartSpeed",
// "SpeedVariation", "SpreadAngle", "Direction", "StartSize", "EndSize", "StartColor", "EndColor",
// "GravityModifier", "Drag", "MaxParticles", "PlayOnAwake".

#include <glm/glm.hpp>

#include <vector>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Component.h"
#include "engine/core/Random.h"
#include "engine/data/Registry.h"

namespace engine::anim {

// One live particle, in world space.
struct Particle {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  glm::vec4 color{1.0f};
  float size = 0.1f;
  float age = 0.0f;
  float lifetime = 1.0f;
};

class ParticleSystem : public Component {
 public:
  static constexpr float kGravity = 9.81f;

  int Count = 30;
  float Lifetime = 1.5f;
  float LifetimeVariation = 0.0f;
  float StartSpeed = 4.0f;
  float SpeedVariation = 0.0f;
  float SpreadAngle = 25.0f;
  glm::vec3 Direction{0, 1, 0};  // local
  float StartSize = 0.15f;
  float EndSize = 0.15f;
  glm::vec4 StartColor{1.0f};
  glm::vec4 EndColor{1.0f, 1.0f, 1.0f, 0.0f};
  float GravityModifier = 1.0f;
  float Drag = 0.0f;  // fraction of speed lost per second
  int MaxParticles = 1000;
  bool PlayOnAwake = false;

  // Emits a burst of Count particles and plays until the last one dies.
  void Play();
  // The same with a burst of `count` particles.
  void Play(int count);
  // Emits `count` more particles now (within MaxParticles).
  void Emit(int count);
  // Stops playing; the live particles fly on and die unless `clear` removes them at once.
  void Stop(bool clear = false);
  void Clear();
  bool IsPlaying() const { return _playing; }

  // The live particles, oldest first.
  const std::vector<Particle>& Particles() const { return _particles; }
  size_t ParticleCount() const { return _particles.size(); }

  // Moves the particles dt seconds on and removes the dead. The animation step calls it for
  // every active, enabled particle system; tests may call it directly.
  void Simulate(float dt);

  static void Describe(data::Kind<ParticleSystem>& k);
  const char* KindName() const override { return "ParticleSystem"; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AnimationSystem;

  void Emit(int count, const glm::vec3& origin, const glm::vec3& axis);
  glm::vec3 ConeDirection(const glm::vec3& axis);

  std::vector<Particle> _particles;
  Random _random;
  bool _seeded = false;
  bool _playing = false;
  AnimationSystem::Slot _slot;
};

}  // namespace engine::anim
