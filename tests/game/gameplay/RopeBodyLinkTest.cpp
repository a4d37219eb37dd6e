// A rigid body hanging on a rope through RopeBodyLink swings and falls as physics says it must.

#include <cmath>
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

}  // namespace
}  // namespace game::gameplay
