// The rope solver against the physics it stands for: a pendulum's period, free fall on a slack
// rope, the catenary of a rope hanging between two pins, contact with obstacles and friction.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "engine/rope/RopeSolver.h"

namespace engine::rope {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kG = 9.81f;

// A rigid body reduced to its centre of mass, following the rope's coupling protocol: correction,
// impulse, then its own semi-implicit Euler step.
struct Body {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  float mass = 1.0f;
  void Step(const BodyFeedback& feedback, const glm::vec3& gravity, float dt) {
    position += feedback.PositionCorrection;
    velocity += feedback.Impulse / mass;
    velocity += gravity * dt;
    position += velocity * dt;
  }
};

// Period of a body swinging at the end of a rope pinned at the origin, let go at rest at `angle`
// (radians): half the time between the first and the third upward crossings of x = 0.
float MeasuredPeriod(float length, float angle, int substeps, float dt) {
  RopeSettings settings;
  settings.Substeps = substeps;
  RopeSolver rope(settings);
  const glm::vec3 start(length * std::sin(angle), -length * std::cos(angle), 0.0f);
  rope.Build({0, 0, 0}, start, length);
  Body body{start};
  body.mass = 1000.0f * settings.ParticleMass;
  const int top = rope.EndParticle(RopeEnd::First);
  const int bottom = rope.EndParticle(RopeEnd::Last);
  std::vector<float> crossings;
  float t = 0.0f;
  const float expected = 2.0f * kPi * std::sqrt(length / kG);
  while (crossings.size() < 3 && t < 6.0f * expected) {
    rope.Pin(top, {0, 0, 0});
    rope.CoupleBody(bottom, {body.position, body.velocity, 1.0f / body.mass, true});
    rope.Step(dt);
    const float before = body.position.x;
    body.Step(rope.Feedback(bottom), settings.Gravity, dt);
    const float after = body.position.x;
    if (before < 0.0f && after >= 0.0f) crossings.push_back(t + dt * (-before / (after - before)));
    t += dt;
  }
  return crossings.size() == 3 ? 0.5f * (crossings[2] - crossings[0]) : 0.0f;
}

TEST(RopePhysics, HeavyBodySwingsWithThePendulumPeriod) {
  const float angle = 0.1f;
  for (float length : {0.5f, 1.0f, 2.0f, 3.0f})
    for (int substeps : {1, 4, 8, 32})
      for (float dt : {1.0f / 30.0f, 1.0f / 60.0f, 1.0f / 120.0f})
        {
          SCOPED_TRACE("length " + std::to_string(length) + ", substeps " + std::to_string(substeps) + ", dt 1/" +
                       std::to_string(std::lround(1.0f / dt)));
          const float expected = 2.0f * kPi * std::sqrt(length / kG) * (1.0f + angle * angle / 16.0f);
          EXPECT_NEAR(MeasuredPeriod(length, angle, substeps, dt) / expected, 1.0f, 0.02f);
        }
}

TEST(RopePhysics, BodyOnASlackRopeFallsWithGravity) {
  // The rope lies folded in a zigzag below its pin, every segment at its rest length; the body at
  // its end falls from rest until the rope runs out.
  RopeSettings settings;
  RopeSolver rope(settings);
  const int segments = 20;
  const float rest = settings.Resolution * segments;
  rope.Build({0, 0, 0}, {0, -rest, 0}, rest);
  const float across = 0.099f;
  const float down = std::sqrt(settings.Resolution * settings.Resolution - across * across);
  const auto& chain = rope.Chain();
  ASSERT_EQ(static_cast<int>(chain.size()), segments + 1);
  for (int k = 0; k <= segments; ++k) rope.SetPosition(chain[k], {across * static_cast<float>(k % 2), -down * static_cast<float>(k), 0});
  const int top = rope.EndParticle(RopeEnd::First);
  const int bottom = rope.EndParticle(RopeEnd::Last);
  Body body{rope.Position(bottom)};
  body.mass = 1000.0f * settings.ParticleMass;
  const float dt = 1.0f / 60.0f;
  const int steps = 30;  // 0.5 s: the body falls 1.2 of the 1.7 the rope allows
  for (int i = 0; i < steps; ++i) {
    rope.Pin(top, {0, 0, 0});
    rope.CoupleBody(bottom, {body.position, body.velocity, 1.0f / body.mass, true});
    rope.Step(dt);
    body.Step(rope.Feedback(bottom), settings.Gravity, dt);
  }
  const float t = dt * steps;
  EXPECT_NEAR(-body.velocity.y / (kG * t), 1.0f, 0.01f);
  EXPECT_NEAR(std::abs(body.velocity.x), 0.0f, 0.01f * kG * t);
}

// Sag of a catenary of length `length` between two points `span` apart at one height.
float CatenarySag(float length, float span) {
  // length = 2a sinh(span / 2a): bisect on a.
  float lo = 1e-3f, hi = 1e4f;
  for (int i = 0; i < 200; ++i) {
    const float a = std::sqrt(lo * hi);
    if (2.0f * a * std::sinh(span / (2.0f * a)) > length) lo = a;
    else hi = a;
  }
  const float a = std::sqrt(lo * hi);
  return a * (std::cosh(span / (2.0f * a)) - 1.0f);
}

TEST(RopePhysics, RopePinnedAtBothEndsHangsInACatenaryAndKeepsItsLength) {
  struct Case {
    float length;
    float span;
  };
  for (const Case c : {Case{1.0f, 0.5f}, Case{2.0f, 1.6f}, Case{3.0f, 1.5f}, Case{3.0f, 2.7f}}) {
    SCOPED_TRACE("length " + std::to_string(c.length) + ", span " + std::to_string(c.span));
    RopeSolver rope;  // default settings
    const glm::vec3 left(0, 0, 0), right(c.span, 0, 0);
    rope.Build(left, right, c.length);
    for (int i = 0; i < 600; ++i) {  // 12 s at 50 steps a second
      rope.Pin(rope.EndParticle(RopeEnd::First), left);
      rope.Pin(rope.EndParticle(RopeEnd::Last), right);
      rope.Step(0.02f);
    }
    float lowest = 0.0f;
    for (int i : rope.Chain()) lowest = std::min(lowest, rope.Position(i).y);
    EXPECT_NEAR(-lowest / CatenarySag(c.length, c.span), 1.0f, 0.01f);
    EXPECT_LE(rope.CurrentLength() / rope.RestLength() - 1.0f, 0.002f);
  }
}

float Clearance(const RopeObstacle& o, const glm::vec3& p) {
  switch (o.Kind) {
    case RopeObstacle::Shape::Sphere: return glm::distance(p, o.A) - o.Radius;
    case RopeObstacle::Shape::Capsule: {
      const glm::vec3 ab = o.B - o.A;
      const float t = std::clamp(glm::dot(p - o.A, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
      return glm::distance(p, o.A + ab * t) - o.Radius;
    }
    case RopeObstacle::Shape::Box: {
      const glm::vec3 local = glm::transpose(o.Axes) * (p - o.A);
      const glm::vec3 out = glm::max(glm::abs(local) - o.HalfExtents, glm::vec3(0.0f));
      const float outside = glm::length(out);
      if (outside > 0.0f) return outside;
      const glm::vec3 room = o.HalfExtents - glm::abs(local);
      return -std::min({room.x, room.y, room.z});
    }
  }
  return 0.0f;
}

TEST(RopePhysics, RopeDrapesOverObstaclesWithoutEnteringThem) {
  RopeObstacle sphere;
  sphere.Kind = RopeObstacle::Shape::Sphere;
  sphere.A = {0.1f, -0.6f, 0};
  sphere.Radius = 0.3f;
  RopeObstacle capsule;
  capsule.Kind = RopeObstacle::Shape::Capsule;
  capsule.A = {0.05f, -0.5f, -0.5f};
  capsule.B = {0.05f, -0.5f, 0.5f};
  capsule.Radius = 0.12f;
  RopeObstacle box;
  box.Kind = RopeObstacle::Shape::Box;
  box.A = {0.15f, -0.8f, 0};
  box.Axes = glm::mat3(glm::vec3(0.8f, 0.6f, 0), glm::vec3(-0.6f, 0.8f, 0), glm::vec3(0, 0, 1));  // turned 37°
  box.HalfExtents = {0.4f, 0.4f, 0.4f};
  const std::pair<const char*, RopeObstacle> cases[] = {{"sphere", sphere}, {"capsule", capsule}, {"box", box}};
  for (const auto& [name, obstacle] : cases) {
    SCOPED_TRACE(name);
    RopeSettings settings;
    RopeSolver rope(settings);
    // Pinned at its ends above the obstacle, the rope falls onto it and drapes over it.
    const glm::vec3 left(-0.8f, 0, 0), right(0.8f, 0, 0);
    rope.Build(left, right, 2.4f);
    rope.SetObstacles({obstacle});
    float deepest = 0.0f;
    for (int i = 0; i < 300; ++i) {
      rope.Pin(rope.EndParticle(RopeEnd::First), left);
      rope.Pin(rope.EndParticle(RopeEnd::Last), right);
      rope.Step(0.02f);
      for (int p : rope.Chain()) deepest = std::min(deepest, Clearance(obstacle, rope.Position(p)) - settings.Radius);
    }
    EXPECT_GT(deepest, -0.01f) << "a particle sank into the obstacle";
    // Without the obstacle the rope would hang through it.
    float lowest = 0.0f;
    for (int p : rope.Chain()) lowest = std::min(lowest, rope.Position(p).y);
    EXPECT_GT(lowest, -1.0f);
  }
}

TEST(RopePhysics, FrictionHoldsARopeOnASlopeOnlyWhenItGripsEnough) {
  // A free rope lying along a slope of 20° (tan 0.36) on a turned box.
  struct Case {
    float friction;
    bool holds;
  };
  const float slope = 20.0f * kPi / 180.0f;
  const glm::vec3 along(std::cos(slope), std::sin(slope), 0), up(-std::sin(slope), std::cos(slope), 0);
  RopeObstacle ramp;
  ramp.Kind = RopeObstacle::Shape::Box;
  ramp.A = {0, 0, 0};
  ramp.Axes = glm::mat3(along, up, glm::vec3(0, 0, 1));
  ramp.HalfExtents = {3.0f, 0.5f, 1.0f};
  for (const Case c : {Case{0.8f, true}, Case{0.6f, true}, Case{0.1f, false}, Case{0.0f, false}}) {
    SCOPED_TRACE("friction " + std::to_string(c.friction));
    RopeSettings settings;
    settings.Friction = c.friction;
    settings.Damping = 0.0f;
    RopeSolver rope(settings);
    const glm::vec3 base = up * (0.5f + settings.Radius);
    rope.Build(base - along * 0.5f, base + along * 0.5f, 1.0f);
    rope.SetObstacles({ramp});
    const glm::vec3 start = rope.Position(rope.EndParticle(RopeEnd::First));
    for (int i = 0; i < 50; ++i) rope.Step(0.02f);  // 1 s
    const float slid = glm::dot(start - rope.Position(rope.EndParticle(RopeEnd::First)), along);
    if (c.holds) {
      EXPECT_LT(slid, 0.01f);
    } else {
      // Sliding with friction μ: a = g (sin θ − μ cos θ), so s = a t² / 2 after 1 s.
      const float expected = 0.5f * kG * (std::sin(slope) - c.friction * std::cos(slope));
      EXPECT_NEAR(slid / expected, 1.0f, 0.1f);
    }
  }
}

TEST(RopePhysics, RelaxedStrainLetsAReleasedEndGoWithoutASnap) {
  // A rope stretched to 1.3 times its rest length between two pins lets go of one end.
  float fastest[2] = {0.0f, 0.0f};
  for (int relax = 0; relax < 2; ++relax) {
    RopeSettings settings;
    settings.Gravity = glm::vec3(0.0f);
    RopeSolver rope(settings);
    rope.Build({0, 0, 0}, {1.3f, 0, 0}, 1.0f);
    for (int i = 0; i < 20; ++i) {
      rope.Pin(rope.EndParticle(RopeEnd::First), {0, 0, 0});
      rope.Pin(rope.EndParticle(RopeEnd::Last), {1.3f, 0, 0});
      rope.Step(0.02f);
    }
    ASSERT_GT(rope.CurrentLength() / rope.RestLength(), 1.25f);
    const int freed = rope.EndParticle(RopeEnd::Last);
    rope.Release(freed);
    if (relax) {
      rope.RelaxStrain(0.2f);
      EXPECT_TRUE(rope.Relaxing());
    }
    for (int i = 0; i < 25; ++i) {
      rope.Pin(rope.EndParticle(RopeEnd::First), {0, 0, 0});
      rope.Step(0.02f);
      fastest[relax] = std::max(fastest[relax], glm::length(rope.Velocity(freed)));
    }
    EXPECT_FALSE(rope.Relaxing());
    EXPECT_NEAR(rope.CurrentLength() / rope.RestLength(), 1.0f, 0.02f) << "the rope is back at its rest length";
  }
  // 0.3 of stretch let out over 0.2 s moves the end at about 1.5 units a second.
  EXPECT_LT(fastest[1], 3.0f);
  EXPECT_GT(fastest[0], 2.0f * fastest[1]);
}

}  // namespace
}  // namespace engine::rope
