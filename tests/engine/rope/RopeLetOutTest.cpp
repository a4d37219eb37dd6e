// A rope stretched between two held ends, one of which then lets go: with its strain let out,
// the freed end falls from where it was instead of being snapped back to the rest length.

#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "engine/rope/RopeSolver.h"

namespace engine::rope {
namespace {

constexpr float kStep = 0.02f;
constexpr float kGravity = 9.81f;

struct Body {
  glm::vec3 position;
  glm::vec3 velocity{0.0f};
  float mass = 1.0f;

  void Step(const BodyFeedback& feedback, float dt) {
    position += feedback.PositionCorrection;
    velocity += feedback.Impulse / mass;
    velocity.y -= kGravity * dt;
    position += velocity * dt;
  }
};

// The rope is held at the origin and at (3, 0, 0) with a rest length of 1, a strain of 3, and the
// far end then hangs a body. Horizontal, the rope pulls nothing at first (a pendulum let go from
// the horizontal starts in free fall), so over the first steps the body falls g t^2 / 2 and stays
// where it was sideways; without the strain let out it is snapped towards the pin.
TEST(RopeLetOut, FreedEndOfAStretchedRopeFallsFromWhereItWas) {
  struct Case {
    bool letOut;
    float fellAtLeast, fellAtMost;  // downwards, over the first 0.1 s
    float sidewaysAtMost;           // towards the pin
  };
  const float t = 5 * kStep;
  const float freeFall = 0.5f * kGravity * t * t;
  const Case cases[] = {{true, 0.6f * freeFall, 1.4f * freeFall, 0.05f}, {false, -1.0f, 100.0f, 100.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letOut ? "strain let out" : "strain kept");
    RopeSolver rope;
    rope.Build({0, 0, 0}, {3, 0, 0}, 1.0f, 1.0f);
    const int first = rope.EndParticle(RopeEnd::First);
    const int last = rope.EndParticle(RopeEnd::Last);
    for (int i = 0; i < 20; ++i) {
      rope.Pin(first, {0, 0, 0});
      rope.Pin(last, {3, 0, 0});
      rope.Step(kStep);
    }
    ASSERT_NEAR(rope.CurrentLength() / rope.RestLength(), 3.0f, 0.05f);
    rope.Release(last);
    const int firstAfter = rope.EndParticle(RopeEnd::First);
    if (c.letOut) {
      std::vector<glm::vec3> before;
      for (int i : rope.Chain()) before.push_back(rope.Position(i));
      const int countBefore = rope.ActiveParticleCount();
      rope.LetOutStrain();
      EXPECT_NEAR(rope.RestLength(), 3.0f, 0.01f);
      EXPECT_NEAR(rope.CurrentLength(), 3.0f, 0.01f) << "the rope keeps its shape";
      EXPECT_GT(rope.ActiveParticleCount(), countBefore) << "the extra rope is paid out";
      EXPECT_EQ(glm::distance(rope.Position(rope.EndParticle(RopeEnd::Last)), before.back()), 0.0f);
      // Every segment is at its rest length: the rope is evenly laid out.
      rope.RefreshElements();
      for (const RopeElement& e : rope.Elements())
        EXPECT_NEAR(glm::distance(rope.Position(e.First), rope.Position(e.Second)), e.RestLength, 1e-3f);
    }
    Body body{rope.Position(rope.EndParticle(RopeEnd::Last))};
    const glm::vec3 start = body.position;
    const int end = rope.EndParticle(RopeEnd::Last);
    for (int i = 0; i < 5; ++i) {
      rope.Pin(firstAfter, {0, 0, 0});
      rope.CoupleBody(end, {body.position, body.velocity, 1.0f / body.mass, true});
      rope.Step(kStep);
      body.Step(rope.Feedback(end), kStep);
    }
    const float fell = start.y - body.position.y;
    const float sideways = start.x - body.position.x;
    if (c.letOut) {
      EXPECT_GT(fell, c.fellAtLeast);
      EXPECT_LT(fell, c.fellAtMost);
      EXPECT_LT(sideways, c.sidewaysAtMost);
    } else {
      EXPECT_GT(sideways, 1.0f) << "a kept strain snaps the end back towards the pin";
    }
  }
}

}  // namespace
}  // namespace engine::rope
