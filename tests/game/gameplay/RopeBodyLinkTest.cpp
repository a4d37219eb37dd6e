// A rigid body hanging on a rope through RopeBodyLink swings and falls as physics says it must.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeAttachment.h"
#include "engine/rope/RopeSettings.h"
#include "engine/rope/RopeSolver.h"
#include "game/gameplay/RopeBodyLink.h"

namespace game::gameplay {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kG = 9.81f;

// A pin at the origin, a rope of `length` and a ball of a thousand rope particles' mass at its end.
struct Pendulum {
  engine::Engine engine;
  engine::physics::Rigidbody* body = nullptr;
  engine::rope::Rope* rope = nullptr;

  Pendulum(float length, float angle, int substeps, float dt) {
    engine.GetTime().fixedDeltaTime = dt;
    engine.Scenes().CreateScene("pendulum");
    engine::SceneObject* pin = engine::SceneObject::Create("Pin");
    engine::SceneObject* ball = engine::SceneObject::Create("Ball");
    ball->GetTransform().SetPosition({length * std::sin(angle), -length * std::cos(angle), 0.0f});
    ball->AddComponent<engine::physics::SphereCollider>()->SetRadius(0.05f);
    body = ball->AddComponent<engine::physics::Rigidbody>();
    ball->AddComponent<RopeBodyLink>();
    engine::SceneObject* ropeObject = engine::SceneObject::Create("Rope");
    rope = ropeObject->AddComponent<engine::rope::Rope>();
    rope->InitialLength = length;
    rope->Substeps = substeps;
    body->SetMass(1000.0f * rope->ParticleMass);
    auto* top = ropeObject->AddComponent<engine::rope::RopeAttachment>();
    top->Target = &pin->GetTransform();
    top->End = engine::rope::RopeEnd::First;
    auto* bottom = ropeObject->AddComponent<engine::rope::RopeAttachment>();
    bottom->Target = &ball->GetTransform();
    bottom->End = engine::rope::RopeEnd::Last;
    bottom->Type = engine::rope::RopeAttachmentType::Dynamic;
  }
};

TEST(RopeBodyLink, RigidBodyOnARopeSwingsWithThePendulumPeriod) {
  const float angle = 0.1f;
  for (float length : {0.5f, 1.0f, 3.0f})
    for (int substeps : {1, 8, 32})
      for (float dt : {1.0f / 30.0f, 1.0f / 60.0f, 1.0f / 120.0f}) {
        SCOPED_TRACE("length " + std::to_string(length) + ", substeps " + std::to_string(substeps) + ", dt 1/" +
                     std::to_string(std::lround(1.0f / dt)));
        Pendulum p(length, angle, substeps, dt);
        const float expected = 2.0f * kPi * std::sqrt(length / kG) * (1.0f + angle * angle / 16.0f);
        std::vector<float> crossings;
        float t = 0.0f;
        while (crossings.size() < 3 && t < 6.0f * expected) {
          const float before = p.body->WorldCenterOfMass().x;
          p.engine.Frame(dt);
          const float after = p.body->WorldCenterOfMass().x;
          if (before < 0.0f && after >= 0.0f) crossings.push_back(t + dt * (-before / (after - before)));
          t += dt;
        }
        ASSERT_EQ(crossings.size(), 3u);
        EXPECT_NEAR(0.5f * (crossings[2] - crossings[0]) / expected, 1.0f, 0.02f);
        EXPECT_NEAR(glm::length(p.body->WorldCenterOfMass()) / length, 1.0f, 0.01f) << "the rope keeps its length";
      }
}

TEST(RopeBodyLink, RigidBodyOnASlackRopeFallsWithGravity) {
  // The rope lies folded in a zigzag under its pin, every segment at its rest length; the ball at
  // its end falls from rest until the rope runs out.
  for (float dt : {1.0f / 30.0f, 1.0f / 60.0f, 1.0f / 120.0f}) {
    SCOPED_TRACE("dt 1/" + std::to_string(std::lround(1.0f / dt)));
    Pendulum p(2.0f, 0.0f, 8, dt);
    engine::rope::RopeSolver& solver = p.rope->Solver();
    const float step = p.rope->Resolution, across = 0.099f;
    const float down = std::sqrt(step * step - across * across);
    const std::vector<int> chain = solver.Chain();
    for (std::size_t k = 0; k < chain.size(); ++k)
      solver.SetPosition(chain[k], {across * static_cast<float>(k % 2), -down * static_cast<float>(k), 0.0f});
    p.body->SetPosition(solver.Position(chain.back()));
    const int steps = static_cast<int>(std::lround(0.45f / dt));
    for (int i = 0; i < steps; ++i) p.engine.Frame(dt);
    EXPECT_NEAR(-p.body->Velocity().y / (kG * dt * static_cast<float>(steps)), 1.0f, 0.01f);
  }
}

// Mechanical energy of a heavy body swinging on a rope: the body's kinetic and potential energy
// plus those of the rope's free particles (each carries ParticleMass).
struct Energy {
  float mass = 0.0f;
  float particleMass = 0.0f;
  float operator()(const glm::vec3& position, const glm::vec3& velocity, const engine::rope::RopeSolver& rope) const {
    float e = mass * (0.5f * glm::dot(velocity, velocity) + kG * position.y);
    for (int i : rope.Chain()) {
      if (rope.InverseMass(i) <= 0.0f) continue;  // pinned or held by the body
      const glm::vec3 v = rope.Velocity(i);
      e += particleMass * (0.5f * glm::dot(v, v) + kG * rope.Position(i).y);
    }
    return e;
  }
};

// What an energy watch over a swing found: the largest rise above the starting energy and the
// amplitude kept after `periods` swings, both as fractions (of the swing's energy m g L (1 - cos a)
// and of the starting amplitude).
struct SwingEnergy {
  float largestRise = 0.0f;
  float amplitudeKept = 0.0f;
  float lossPerPeriod = 0.0f;  // of the swing's energy, the worst period
};

// Follows a swing for `periods` periods; `step` advances one fixed step and reports the body's
// position and velocity.
template <class Step>
SwingEnergy WatchSwing(float length, float angle, float dt, int periods, const Energy& energy, Step step) {
  const float period = 2.0f * kPi * std::sqrt(length / kG);
  const float swing = energy.mass * kG * length * (1.0f - std::cos(angle));
  glm::vec3 position, velocity;
  float start = step(position, velocity, false);
  SwingEnergy r;
  std::vector<float> atPeriod{start};
  float lastAmplitude = 0.0f;
  const int steps = static_cast<int>(std::lround(periods * period / dt));
  for (int i = 1; i <= steps; ++i) {
    const float e = step(position, velocity, true);
    r.largestRise = std::max(r.largestRise, (e - start) / swing);
    const float t = static_cast<float>(i) * dt;
    if (t > (periods - 1) * period) lastAmplitude = std::max(lastAmplitude, std::abs(position.x));
    if (static_cast<int>(t / period) >= static_cast<int>(atPeriod.size())) atPeriod.push_back(e);
  }
  for (std::size_t k = 1; k < atPeriod.size(); ++k)
    r.lossPerPeriod = std::max(r.lossPerPeriod, (atPeriod[k - 1] - atPeriod[k]) / swing);
  r.amplitudeKept = lastAmplitude / (length * std::sin(angle));
  return r;
}

// Through the rope solver alone: the body is its centre of mass, following the coupling protocol
// (correction, impulse, then its own semi-implicit Euler step).
TEST(RopeEnergy, AHeavyBodySwingingOnTheRopeSolverNeverGainsEnergy) {
  const float length = 1.0f, angle = 0.5f, dt = 1.0f / 60.0f;
  engine::rope::RopeSettings settings;
  engine::rope::RopeSolver rope(settings);
  glm::vec3 x(length * std::sin(angle), -length * std::cos(angle), 0.0f), v(0.0f);
  rope.Build({0, 0, 0}, x, length);
  const float mass = 1000.0f * settings.ParticleMass;
  const int top = rope.EndParticle(engine::rope::RopeEnd::First);
  const int bottom = rope.EndParticle(engine::rope::RopeEnd::Last);
  const Energy energy{mass, settings.ParticleMass};
  const SwingEnergy r = WatchSwing(length, angle, dt, 5, energy, [&](glm::vec3& p, glm::vec3& u, bool advance) {
    if (advance) {
      rope.Pin(top, {0, 0, 0});
      rope.CoupleBody(bottom, {x, v, 1.0f / mass, true});
      rope.Step(dt);
      const engine::rope::BodyFeedback f = rope.Feedback(bottom);
      x += f.PositionCorrection;
      v += f.Impulse / mass;
      v += settings.Gravity * dt;
      x += v * dt;
    }
    p = x;
    u = v;
    return energy(x, v, rope);
  });
  std::printf("[ figures  ] rope solver: energy rose at most %.2f%% of the swing, lost at most %.2f%% a period, "
              "%.1f%% of the amplitude kept after 5 periods\n",
              100.0f * r.largestRise, 100.0f * r.lossPerPeriod, 100.0f * r.amplitudeKept);
  EXPECT_LT(r.largestRise, 0.01f);
  EXPECT_LT(r.lossPerPeriod, 0.08f);  // the rope particles' own damping, no heavy numerical damping
  EXPECT_GT(r.amplitudeKept, 0.85f);
}

// Through RopeBodyLink with a Rigidbody stepped by the physics world, at the game's fixed step.
TEST(RopeEnergy, ARigidBodySwingingOnARopeNeverGainsEnergy) {
  const float length = 1.0f, angle = 0.5f, dt = 1.0f / 60.0f;
  Pendulum p(length, angle, 8, dt);
  p.engine.Frame(0.0f);  // builds the rope and the body where they start
  const Energy energy{p.body->Mass(), p.rope->ParticleMass};
  const SwingEnergy r = WatchSwing(length, angle, dt, 5, energy, [&](glm::vec3& x, glm::vec3& u, bool advance) {
    if (advance) p.engine.Frame(dt);
    x = p.body->WorldCenterOfMass();
    u = p.body->Velocity();
    return energy(x, u, p.rope->Solver());
  });
  std::printf("[ figures  ] rope body link: energy rose at most %.2f%% of the swing, lost at most %.2f%% a period, "
              "%.1f%% of the amplitude kept after 5 periods\n",
              100.0f * r.largestRise, 100.0f * r.lossPerPeriod, 100.0f * r.amplitudeKept);
  EXPECT_LT(r.largestRise, 0.01f);
  EXPECT_LT(r.lossPerPeriod, 0.08f);  // the rope particles' own damping, no heavy numerical damping
  EXPECT_GT(r.amplitudeKept, 0.85f);
}

}  // namespace
}  // namespace game::gameplay
