/*
 * Spawns bursts of particles and moves them through world space until each one's lifetime runs
 * out. Emit works out the origin and axis from the transform, and its private overload fills the
 * particle list, which Simulate then ages, moves, fades and prunes. The playing flag follows that
 * list: it rises when particles are emitted and falls when a step finds or leaves the list empty.
 * Enabling joins the engine's animation step and disabling leaves it.
 */
#include "engine/anim/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Transform.h"

namespace engine::anim {
namespace {
constexpr float kFullTurn = 6.28318530718f;
// Summed float frame times fall a hair short of a lifetime; such a particle dies on time.
constexpr float kAgeTolerance = 1e-5f;
}  // namespace

void ParticleSystem::Describe(data::Kind<ParticleSystem>& k) {
  k.Field("Count", &ParticleSystem::Count).Range(0, 100000);
  k.Field("Lifetime", &ParticleSystem::Lifetime).Range(0.0f, 1000.0f);
  k.Field("LifetimeVariation", &ParticleSystem::LifetimeVariation).Range(0.0f, 1.0f);
  k.Field("StartSpeed", &ParticleSystem::StartSpeed).Range(0.0f, 10000.0f);
  k.Field("SpeedVariation", &ParticleSystem::SpeedVariation).Range(0.0f, 1.0f);
  k.Field("SpreadAngle", &ParticleSystem::SpreadAngle).Range(0.0f, 180.0f);
  k.Field("Direction", &ParticleSystem::Direction);
  k.Field("StartSize", &ParticleSystem::StartSize).Range(0.0f, 1000.0f);
  k.Field("EndSize", &ParticleSystem::EndSize).Range(0.0f, 1000.0f);
  k.Field("StartColor", &ParticleSystem::StartColor);
  k.Field("EndColor", &ParticleSystem::EndColor);
  k.Field("GravityModifier", &ParticleSystem::GravityModifier).Range(-100.0f, 100.0f);
  k.Field("Drag", &ParticleSystem::Drag).Range(0.0f, 1000.0f);
  k.Field("MaxParticles", &ParticleSystem::MaxParticles).Range(0, 100000);
  k.Field("PlayOnAwake", &ParticleSystem::PlayOnAwake);
}

void ParticleSystem::Awake() {
  if (!_seeded) {
    // Takes one draw from the engine's generator, so the order in which emitters are seeded
    // decides which seed each gets.
    _random.SetSeed(Engine::Get().GetRandom().Next());
    _seeded = true;
  }
  // Room for one burst; overlapping bursts can still grow the list. A negative MaxParticles counts
  // as 0, which keeps the clamp's bounds in order.
  _particles.reserve(static_cast<size_t>(std::clamp(Count, 0, std::max(0, MaxParticles))));
  if (PlayOnAwake) Play();
}

void ParticleSystem::OnEnable() { AnimationSystem::Of(Engine::Get()).Add(*this); }

void ParticleSystem::OnDisable() { _slot.Leave(); }

void ParticleSystem::Play() { Play(Count); }

void ParticleSystem::Play(int count) {
  _playing = true;
  Emit(count);
  // A burst of 0 with nothing alive ends at once, while earlier particles still in flight keep it
  // playing.
  if (_particles.empty()) _playing = false;
}

void ParticleSystem::Emit(int count) {
  // Emitting may come before Awake. With no current engine the generator keeps its initial state
  // and still counts as seeded, so Awake won't reseed it.
  if (!_seeded) {
    if (Engine* e = Engine::Current()) _random.SetSeed(e->GetRandom().Next());
    _seeded = true;
  }
  const Transform& t = GetTransform();
  glm::vec3 axis = t.TransformDirection(Direction);
  float len = glm::length(axis);
  // A Direction of almost no length can't be normalized, so world up stands in.
  axis = len > 1e-6f ? axis / len : glm::vec3(0, 1, 0);
  Emit(count, t.Position(), axis);
  if (!_particles.empty()) _playing = true;
}

void ParticleSystem::Emit(int count, const glm::vec3& origin, const glm::vec3& axis) {
  // With MaxParticles 1000 and 990 alive, a burst of 30 emits 10. Lowering the limit below the
  // live count makes this negative, and nothing is emitted.
  int room = std::max(0, MaxParticles) - static_cast<int>(_particles.size());
  count = std::clamp(count, 0, std::max(0, room));
  for (int i = 0; i < count; ++i) {
    Particle p;
    p.position = origin;
    // StartSpeed 4 with variation 0.25 gives 3 to 5. The draws run speed, direction, lifetime;
    // reordering them changes every burst for the same seed.
    float speed = StartSpeed * (1.0f + SpeedVariation * _random.Range(-1.0f, 1.0f));
    p.velocity = ConeDirection(axis) * std::max(0.0f, speed);
    p.lifetime = std::max(0.0f, Lifetime * (1.0f + LifetimeVariation * _random.Range(-1.0f, 1.0f)));
    p.color = StartColor;
    p.size = StartSize;
    p.age = 0.0f;
    _particles.push_back(p);
  }
}

glm::vec3 ParticleSystem::ConeDirection(const glm::vec3& axis) {
  // Uniform over the spherical cap of the cone: cos(theta) is uniform between cos(spread) and 1.
  float spread = glm::radians(std::clamp(SpreadAngle, 0.0f, 180.0f));
  // A spread of 60 degrees has cosine 0.5, so a draw of 0.5 gives 0.75, about 41 degrees off the
  // axis.
  float cosTheta = 1.0f - _random.Value() * (1.0f - std::cos(spread));
  float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
  float phi = kFullTurn * _random.Value();
  // The helper must not be nearly parallel to the unit axis, or the cross product would be too
  // short to normalize.
  glm::vec3 helper = std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  glm::vec3 u = glm::normalize(glm::cross(helper, axis));
  glm::vec3 v = glm::cross(axis, u);
  return axis * cosTheta + (u * std::cos(phi) + v * std::sin(phi)) * sinTheta;
}

void ParticleSystem::Stop(bool clear) {
  _playing = false;
  if (clear) Clear();
}

void ParticleSystem::Clear() { _particles.clear(); }

void ParticleSystem::Simulate(float dt) {
  if (_particles.empty()) {
    _playing = false;
    return;
  }
  // Written as a negated comparison so that NaN is turned away along with zero and negative steps.
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  const glm::vec3 gravity(0.0f, -kGravity * GravityModifier, 0.0f);
  // Drag 2 over 0.1 s keeps 0.8 of the velocity. The floor at 0 stops a long step from reversing
  // the motion.
  const float keep = std::max(0.0f, 1.0f - Drag * dt);
  for (Particle& p : _particles) {
    p.age += dt;
    p.velocity = (p.velocity + gravity * dt) * keep;
    p.position += p.velocity * dt;
    float f = p.lifetime > 0.0f ? std::min(1.0f, p.age / p.lifetime) : 1.0f;
    p.color = glm::mix(StartColor, EndColor, f);
    p.size = StartSize + (EndSize - StartSize) * f;
  }
  // remove_if keeps the survivors in order, so the list stays oldest first.
  _particles.erase(std::remove_if(_particles.begin(), _particles.end(),
                                  [](const Particle& p) { return p.age >= p.lifetime - kAgeTolerance; }),
                   _particles.end());
  if (_particles.empty()) _playing = false;
}

}  // namespace engine::anim
