/*
 * Steps a RopeSolver at a fixed rate and checks its stretch, rest length, particle layout and
 * exchange of impulses with bodies. The usual frame sets the ends first, by Pin or CoupleBody,
 * then calls Step, and last hands the end's Feedback to the body's own step. ChangeLength acts at
 * once, so several checks read the rope straight after it with no Step between. RefreshElements is
 * called before the element list is read.
 */
#include "engine/rope/RopeSolver.h"

#include <cmath>
#include <random>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "engine/core/Log.h"

namespace engine::rope {
namespace {

// Fifty steps make one simulated second, so a loop of 200 steps is 4 s and one of 1500 is 30 s.
constexpr float kStep = 0.02f;

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The chain, the active flags, the index order and the element list all tell the same story.
void ExpectConsistent(const RopeSolver& rope) {
  const auto& chain = rope.Chain();
  // A fatal failure leaves this helper but not the calling test; it guards the reads of front()
  // and back() below.
  ASSERT_GE(chain.size(), 2u);
  EXPECT_EQ(chain.front(), 0);
  // The two ends hold the lowest and the highest slot, so particles that come and go must use
  // slots between them.
  EXPECT_EQ(chain.back(), rope.ParticleSlots() - 1);
  int active = 0;
  // Walks the unused slots too, so a stale active flag outside the chain shows up as a wrong
  // count.
  for (int i = 0; i < rope.ParticleSlots(); ++i) active += rope.ParticleActive(i) ? 1 : 0;
  EXPECT_EQ(active, rope.ActiveParticleCount());
  // Strictly rising indices also rule out a slot that appears twice in the chain.
  for (std::size_t k = 1; k < chain.size(); ++k) EXPECT_LT(chain[k - 1], chain[k]) << "index order must walk the rope";
  for (int i : chain) EXPECT_TRUE(rope.ParticleActive(i));
}

// Looks the end particles up on each call, so a caller need not keep their indices while the rope
// changes length.
void PinEnds(RopeSolver& rope, const glm::vec3& first, const glm::vec3& last) {
  rope.Pin(rope.EndParticle(RopeEnd::First), first);
  rope.Pin(rope.EndParticle(RopeEnd::Last), last);
}

// Two pinned ends pulled apart: the strain (current / rest length) follows the distance between them.
TEST(RopeSolver, StrainFollowsThePullBetweenPinnedEnds) {
  struct Case {
    float pull;  // distance between the ends / rest length
    float strain;
    float tolerance;
  };
  // A pull below 1 leaves the rope slack: with the ends 1.5 apart, a rope of 3 sags and keeps its
  // length, so the strain stays 1 and not 0.5. Above 1 the rope has to stretch to reach both pins,
  // and strain equals pull.
  const Case cases[] = {{0.5f, 1.0f, 0.03f}, {1.0f, 1.0f, 0.03f}, {1.5f, 1.5f, 0.02f},
                        {2.0f, 2.0f, 0.02f}, {3.0f, 3.0f, 0.02f}, {4.0f, 4.0f, 0.02f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("pull " + std::to_string(c.pull));
    RopeSolver rope;
    const float rest = 3.0f;
    rope.Build({0, 0, 0}, {rest, 0, 0}, rest);
    // Drag the last end out over half a second, then let the rope settle.
    for (int i = 0; i < 200; ++i) {
      // Rises from 0 to 1 in 25 steps and stays there, leaving 175 steps to settle. For pull 3 the
      // last end goes from x = 3 to 3 * (1 + 1 * 2) = 9.
      const float t = std::min(1.0f, static_cast<float>(i) / 25.0f);
      PinEnds(rope, {0, 0, 0}, {rest * (1.0f + t * (c.pull - 1.0f)), 0, 0});
      rope.Step(kStep);
    }
    // The tolerance is relative to the strain: at strain 4 a factor of 0.02 allows 0.08 either
    // way.
    EXPECT_NEAR(rope.CurrentLength() / rope.RestLength(), c.strain, c.tolerance * c.strain);
    EXPECT_FLOAT_EQ(rope.RestLength(), rest);
    const auto& positions = rope.ParticlePositions();
    const glm::vec3 last(positions[rope.EndParticle(RopeEnd::Last)]);
    EXPECT_NEAR(last.x, rest * c.pull, 1e-4f) << "a pinned end sits on its target after the step";
    EXPECT_EQ(positions[rope.EndParticle(RopeEnd::Last)].w, 0.0f) << "a pinned particle is kinematic";
  }
}

TEST(RopeSolver, StrainRisesSteadilyAsTheEndsSeparate) {
  RopeSolver rope;
  rope.Build({0, 0, 0}, {2, 0, 0}, 2.0f);
  float previous = 0.0f;
  // The ends part by 0.04 a step, from 2 to 6 units, so the strain should finish at 6 / 2 = 3.
  for (int i = 0; i <= 100; ++i) {
    PinEnds(rope, {0, 0, 0}, {2.0f + 0.04f * static_cast<float>(i), 0, 0});
    rope.Step(kStep);
    const float strain = rope.CurrentLength() / rope.RestLength();
    // The first eleven steps are recorded but not compared, which leaves the rope time to settle
    // from its start.
    if (i > 10) {
      // The small margin lets solver noise through but not a real drop in strain.
      EXPECT_GE(strain, previous - 1e-4f);
    }
    previous = strain;
  }
  EXPECT_NEAR(previous, 3.0f, 0.06f);
}

TEST(RopeSolver, RestLengthIsTheLastChangeAtOnceAndShortLengthsClamp) {
  RopeSettings settings;
  settings.MinLength = 0.25f;
  RopeSolver rope(settings);
  rope.Build({0, 0, 0}, {0, -4, 0}, 4.0f);
  struct Case {
    float asked;
    float expected;
  };
  // The lengths are applied in turn to the same rope, so each change starts from the one before,
  // such as 7.3 straight down to 0.26. Requests below 0.25, negative zero and negative lengths
  // included, end at exactly 0.25.
  const Case cases[] = {{4.05f, 4.05f}, {7.3f, 7.3f},  {0.26f, 0.26f}, {0.25f, 0.25f}, {0.1f, 0.25f},
                        {0.0f, 0.25f},  {-0.0f, 0.25f}, {-3.0f, 0.25f}, {-1e9f, 0.25f}, {12.0f, 12.0f}};
  for (const Case& c : cases) {
    rope.ChangeLength(c.asked);
    EXPECT_EQ(rope.RestLength(), c.expected) << "asked " << c.asked;
    // No Step runs in this loop, so the element list is brought up to date by hand before its
    // lengths are summed.
    rope.RefreshElements();
    float sum = 0.0f;
    for (const RopeElement& e : rope.Elements()) sum += e.RestLength;
    EXPECT_NEAR(sum, c.expected, 1e-3f) << "the segments add up to the rest length, asked " << c.asked;
  }
  EXPECT_EQ(rope.ShortestLength(), 0.25f);

  // The rope still has length 12 from the last case, which is the value the two refused requests
  // must leave in place.
  LogCapture log;
  rope.ChangeLength(std::nanf(""));
  rope.ChangeLength(INFINITY);
  EXPECT_EQ(rope.RestLength(), 12.0f) << "a non-finite length changes nothing";
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "non-finite"));
}

// The rope gains and loses particles at the cursor as its rest length changes; every other
// particle keeps its index, and the segments stay near the resolution.
TEST(RopeSolver, ParticleCountFollowsRestLengthAtTheCursor) {
  // Covers a cursor at either end and one in the middle, since particles are added and removed
  // there.
  for (float cursor : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE("cursor " + std::to_string(cursor));
    RopeSettings settings;
    settings.Resolution = 0.1f;
    RopeSolver rope(settings);
    rope.Build({0, 0, 0}, {1, 0, 0}, 1.0f, cursor);
    // Mixes small changes with jumps such as 0.05 to 9, so that many particles have to come or go
    // in a single call.
    for (float length : {1.0f, 1.04f, 1.2f, 2.5f, 0.55f, 0.05f, 9.0f, 30.0f, 3.0f, 1.0f}) {
      SCOPED_TRACE("length " + std::to_string(length));
      rope.Step(kStep);
      // The request of 0.05 may lie under the solver's own minimum, so the expected count is
      // worked out from the length the rope really takes.
      const float clamped = std::max(length, rope.ShortestLength());
      // Length 1.04 at resolution 0.1 gives 10.4, rounded to 10 segments. A very short rope still
      // counts as one segment.
      const int expectedSegments = std::max(1, static_cast<int>(std::lround(clamped / settings.Resolution)));
      rope.ChangeLength(length);
      rope.Step(kStep);
      const int segments = rope.ActiveParticleCount() - 1;
      // One segment of slack is allowed because a length halfway between two counts, such as 0.55,
      // can be split either way.
      EXPECT_NEAR(segments, expectedSegments, 1);
      ExpectConsistent(rope);
      rope.RefreshElements();
      const auto& elements = rope.Elements();
      ASSERT_EQ(static_cast<int>(elements.size()), segments);
      EXPECT_EQ(elements.front().First, rope.EndParticle(RopeEnd::First));
      EXPECT_EQ(elements.back().Second, rope.EndParticle(RopeEnd::Last));
      int offResolution = 0;
      for (std::size_t k = 0; k < elements.size(); ++k) {
        // Neighbouring segments must share a particle, so the list forms one unbroken line from
        // the first end to the last.
        if (k > 0) {
          EXPECT_EQ(elements[k - 1].Second, elements[k].First);
        }
        if (std::abs(elements[k].RestLength - settings.Resolution) > 1e-5f) {
          ++offResolution;
          // With a single segment the whole rope is the odd piece, and its length may be anything
          // down to the minimum.
          if (segments > 1) {
            // The odd segment takes up the remainder: length 1.04 as ten segments is nine of 0.1
            // and one of 0.14, inside the range 0.04 to 0.16. That range is wider than one
            // resolution, so a length near its edge has two valid splits.
            EXPECT_GE(elements[k].RestLength, 0.4f * settings.Resolution - 1e-5f);
            EXPECT_LE(elements[k].RestLength, 1.6f * settings.Resolution + 1e-5f);
          }
        }
      }
      EXPECT_LE(offResolution, 1) << "only the segment at the cursor differs from the resolution";
    }
  }
}

TEST(RopeSolver, PayingOutKeepsTheIndicesOfParticlesAwayFromTheCursor) {
  RopeSolver rope;
  rope.Build({0, 0, 0}, {0, 0, 2}, 2.0f, 0.0f);  // cursor at the first end, as at a winch
  rope.Pin(rope.EndParticle(RopeEnd::First), {0, 0, 0});
  for (int i = 0; i < 20; ++i) rope.Step(kStep);
  const int last = rope.EndParticle(RopeEnd::Last);
  // The third particle from the far end, well away from a cursor at the first end.
  const int farSlot = rope.Chain()[rope.ActiveParticleCount() - 3];
  // A copy of the position, so the later comparison is not made against the moved particle itself.
  const glm::vec3 farBefore = rope.Position(farSlot);
  // No Step follows the two changes, so any movement could come from ChangeLength alone; that is
  // why the position is compared exactly.
  rope.ChangeLength(2.35f);
  rope.ChangeLength(2.7f);
  EXPECT_EQ(rope.EndParticle(RopeEnd::Last), last);
  EXPECT_TRUE(rope.ParticleActive(farSlot));
  EXPECT_EQ(rope.Position(farSlot), farBefore) << "a change of length moves no particle away from the cursor";
  rope.ChangeLength(1.0f);
  EXPECT_TRUE(rope.ParticleActive(farSlot)) << "rope is taken in at the cursor, not at the far end";
  EXPECT_EQ(rope.EndParticle(RopeEnd::Last), last);
  // Indices just outside the slot range, one below and one past the end, must answer false.
  EXPECT_FALSE(rope.ParticleActive(-1));
  EXPECT_FALSE(rope.ParticleActive(rope.ParticleSlots()));
}

// A point mass stands in for a dynamic rigid body: it reads the rope's impulse before its own
// semi-implicit Euler step, as the physics side does.
struct PointMass {
  glm::vec3 position;
  glm::vec3 velocity{0.0f};
  // Must not be zero, as impulses are divided by it and the tests pass its inverse to CoupleBody.
  float mass = 1.0f;
  float drag = 0.5f;

  // The correction moves the body directly and adds no speed, while the impulse changes velocity.
  // Position is advanced last, with the new velocity, which makes the step semi-implicit.
  void Step(const BodyFeedback& feedback, const glm::vec3& gravity, float dt) {
    position += feedback.PositionCorrection;
    velocity += feedback.Impulse / mass;
    velocity += gravity * dt;
    // Dividing keeps the factor between 0 and 1 for any positive step, so drag can slow the body
    // but not reverse it. At drag 0.5 and 0.02 s it is 1 / 1.01, about 0.990.
    velocity *= 1.0f / (1.0f + drag * dt);
    position += velocity * dt;
  }
};

TEST(RopeSolver, DynamicBodyHangingFromTheRopeComesToRestBelowIt) {
  struct Case {
    float massRatio;  // body mass / particle mass
    bool tethers;
    float stretchTolerance;
  };
  // With tethers, a body 1000 times heavier than a particle may stretch the rope by just 1%.
  // Without them the ratio is 50 and the limit 10%, even with twice the iterations.
  const Case cases[] = {{1.0f, true, 0.01f}, {1000.0f, true, 0.01f}, {50.0f, false, 0.1f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mass ratio " + std::to_string(c.massRatio) + (c.tethers ? " with tethers" : " without tethers"));
    RopeSettings settings;
    settings.Tethers = c.tethers;
    settings.Iterations = c.tethers ? 2 : 4;
    RopeSolver rope(settings);
    const float rest = 2.0f;
    // The rope starts out horizontal: the body swings down and settles under the pin.
    rope.Build({0, 0, 0}, {rest, 0, 0}, rest);
    PointMass body{{rest, 0, 0}};
    body.mass = settings.ParticleMass * c.massRatio;
    const int first = rope.EndParticle(RopeEnd::First);
    const int last = rope.EndParticle(RopeEnd::Last);
    float lowest = 0.0f;
    // Thirty seconds give drag the time to damp the swing, since the body starts level with the
    // pin.
    for (int i = 0; i < 1500; ++i) {
      rope.Pin(first, {0, 0, 0});
      // The body's present state goes in on each step, because the body moves itself after the
      // solver has run. The third value is its inverse mass.
      rope.CoupleBody(last, {body.position, body.velocity, 1.0f / body.mass, true});
      rope.Step(kStep);
      body.Step(rope.Feedback(last), settings.Gravity, kStep);
      ASSERT_TRUE(Finite(body.position));
      lowest = std::min(lowest, body.position.y);
    }
    EXPECT_NEAR(body.position.x, 0.0f, 0.05f);
    EXPECT_NEAR(body.position.z, 0.0f, 0.05f);
    EXPECT_LT(body.position.y, -rest * 0.95f) << "the body hangs below the pin";
    // Distance from the pin relative to the rest length: 2.02 / 2 - 1 is a stretch of 0.01.
    const float stretch = glm::length(body.position) / rest - 1.0f;
    EXPECT_LT(stretch, c.stretchTolerance);
    // During the swing the rope may stretch four times as far as at rest: with tolerance 0.01 and
    // length 2 the body must stay above -2.08.
    EXPECT_GT(lowest, -rest * (1.0f + 4.0f * c.stretchTolerance)) << "the rope caught the swing";
    EXPECT_LT(glm::length(body.velocity), 0.05f) << "the body came to rest";
  }
}

TEST(RopeSolver, ReelingInLiftsAHangingBody) {
  RopeSolver rope;
  rope.Build({0, 0, 0}, {0, -3, 0}, 3.0f, 0.0f);
  PointMass body{{0, -3, 0}};
  body.mass = 1.0f;
  // Fetched once and used through the whole reel-in, so it relies on the end particle keeping its
  // index as the rope shortens.
  const int last = rope.EndParticle(RopeEnd::Last);
  for (int i = 0; i < 150; ++i) {
    rope.Pin(rope.EndParticle(RopeEnd::First), {0, 0, 0});
    // Takes in 0.02 a step, one unit per second. Length 1 is reached at step 100 and requested
    // again for the last 50 steps while the body settles.
    rope.ChangeLength(std::max(1.0f, 3.0f - 0.02f * static_cast<float>(i)));
    rope.CoupleBody(last, {body.position, body.velocity, 1.0f / body.mass, true});
    rope.Step(kStep);
    body.Step(rope.Feedback(last), rope.Settings().Gravity, kStep);
  }
  EXPECT_NEAR(body.position.y, -1.0f, 0.05f);
  // The particle count must fall with the length; the rope may not just squeeze its old particles
  // closer together.
  EXPECT_LT(rope.ActiveParticleCount(), 14);
}

// A kinematic body drags its end of the rope and the rope pushes nothing back.
TEST(RopeSolver, KinematicBodyDragsTheRopeAndGetsNoImpulse) {
  RopeSolver rope;
  rope.Build({0, 0, 0}, {1, 0, 0}, 1.0f);
  const int last = rope.EndParticle(RopeEnd::Last);
  for (int i = 0; i < 50; ++i) {
    rope.Pin(rope.EndParticle(RopeEnd::First), {0, 0, 0});
    // An inverse mass of zero makes the body immovable. It sits at x = 2 on a rope of length 1,
    // hence the strain of 2 below.
    rope.CoupleBody(last, {{2, 0, 0}, {0, 0, 0}, 0.0f, true});
    rope.Step(kStep);
  }
  EXPECT_NEAR(rope.CurrentLength() / rope.RestLength(), 2.0f, 0.02f);
  EXPECT_EQ(rope.Feedback(last).Impulse, glm::vec3(0.0f));
  rope.Release(last);
  // For one second just the first end is held, so gravity can pull the released one down.
  for (int i = 0; i < 50; ++i) {
    rope.Pin(rope.EndParticle(RopeEnd::First), {0, 0, 0});
    rope.Step(kStep);
  }
  EXPECT_LT(rope.Position(last).y, -0.5f) << "released, the end falls";
}

// Strains from 0.5 to 4, the rest length changed every frame and the ends thrown around.
TEST(RopeSolver, StaysFiniteAndRecoversUnderAbuse) {
  // The fixed seed repeats the same sequence on each run, so a failing frame number can be
  // reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  RopeSolver rope;
  rope.Build({0, 0, 0}, {3, 0, 0}, 3.0f, 0.0f);
  PointMass body{{3, 0, 0}};
  body.mass = 2.0f;
  glm::vec3 first(0.0f);
  bool coupled = false;
  for (int frame = 0; frame < 3000; ++frame) {
    // A jerk of the first end now and then, a steady fast drag otherwise.
    if (frame % 37 == 0) first = glm::vec3(unit(random) * 10 - 5, unit(random) * 10 - 5, unit(random) * 4 - 2);
    // Adds up to 0.4 per axis in each frame, about 20 units per second, on top of the jumps.
    first += glm::vec3(std::sin(frame * 0.3f), std::cos(frame * 0.2f), 0.0f) * 0.4f;
    // Read before the length changes below, so the strain the solver meets can differ from the one
    // drawn here.
    const float rest = rope.RestLength();
    const float strain = 0.5f + 3.5f * unit(random);
    // The x part is fixed at 1, so the vector is never zero when it is normalised.
    glm::vec3 last = first + glm::normalize(glm::vec3(1.0f, unit(random) - 0.5f, unit(random) - 0.5f)) * rest * strain;
    // Switches first at frame 250 and then every 500 frames, so both ways of holding the end meet
    // the same abuse, and so does the change between them.
    if (frame % 500 == 250) coupled = !coupled;
    rope.Pin(rope.EndParticle(RopeEnd::First), first);
    if (coupled) {
      rope.CoupleBody(rope.EndParticle(RopeEnd::Last), {body.position, body.velocity, 1.0f / body.mass, true});
    } else {
      rope.Pin(rope.EndParticle(RopeEnd::Last), last);
      // While the end is pinned the body goes along at rest, so coupling later begins from where
      // the rope's end was last placed.
      body.position = last;
      body.velocity = glm::vec3(0.0f);
    }
    for (int change = 0; change < 3; ++change) {
      const float r = unit(random);
      // About one request in ten is negative and one in ten is zero, both short enough to need
      // clamping. The others move the length by up to 0.4 either way.
      rope.ChangeLength(r < 0.1f ? -2.0f : r < 0.2f ? 0.0f : rope.RestLength() + (unit(random) - 0.5f) * 0.8f);
    }
    // Keeps the random walk from growing the rope, and with it the cost of a step, without bound.
    if (rope.RestLength() > 12.0f) rope.ChangeLength(6.0f);
    rope.Step(kStep);
    if (coupled) body.Step(rope.Feedback(rope.EndParticle(RopeEnd::Last)), rope.Settings().Gravity, kStep);
    ASSERT_TRUE(std::isfinite(rope.CurrentLength())) << "frame " << frame;
    ASSERT_TRUE(Finite(body.position)) << "frame " << frame;
  }
  // One test covers four numbers: a NaN or an infinity in any of them makes the sum non-finite.
  for (const glm::vec4& p : rope.ParticlePositions()) ASSERT_TRUE(std::isfinite(p.x + p.y + p.z + p.w));
  ExpectConsistent(rope);

  // Afterwards the rope behaves as if nothing had happened.
  rope.Release(rope.EndParticle(RopeEnd::Last));
  // With the ends held 4 apart, a rest length of 2 must give strain 2 after five seconds, whatever
  // state the abuse left.
  rope.ChangeLength(2.0f);
  for (int i = 0; i < 250; ++i) {
    PinEnds(rope, {0, 0, 0}, {4, 0, 0});
    rope.Step(kStep);
  }
  EXPECT_NEAR(rope.CurrentLength() / rope.RestLength(), 2.0f, 0.04f);
}

TEST(RopeSolver, RefusesBadAttachmentsWithAWarning) {
  RopeSolver rope;
  rope.Build({0, 0, 0}, {1, 0, 0}, 1.0f);
  // Capture starts after Build, so the count below covers just the three refused calls.
  LogCapture log;
  // Three bad inputs in turn: an index past the last slot, a NaN target and a body at an infinite
  // position.
  rope.Pin(rope.ParticleSlots() + 3, {0, 0, 0});
  rope.Pin(0, {NAN, 0, 0});
  rope.CoupleBody(rope.EndParticle(RopeEnd::Last), {{0, INFINITY, 0}, {0, 0, 0}, 1.0f, true});
  EXPECT_EQ(log.Count(LogLevel::Warning), 3);
  // A refused call must leave the particle free, not attached to a bad target.
  EXPECT_FALSE(rope.IsAttached(0));
  EXPECT_FALSE(rope.IsAttached(rope.EndParticle(RopeEnd::Last)));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "not part of the rope"));
}

}  // namespace
}  // namespace engine::rope
