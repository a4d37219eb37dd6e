// Our rope solver against a Bullet soft-body rope built the same way: the same particle count,
// substeps and iterations, per-particle mass and damping. Two cases:
//   Pulled: both ends pinned and pulled apart to strain 2. Counters: strain_error = |current/rest - 2|,
//           spread = the largest relative difference of a segment from the mean segment.
//   Heavy:  the top pinned, a body a thousand times heavier than a particle hanging at the bottom.
//           Counter: stretch = distance from the pin to the body / rest length - 1.
//   Draped: both ends pinned, the rope hanging across a character's eleven capsules, with and without
//           collisions. Counter: deepest = how far the deepest particle sits inside a capsule.
// Time per iteration is one fixed step of 0.02 s.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <glm/geometric.hpp>

#include "engine/rope/RopeSolver.h"

namespace {

using engine::rope::BodyFeedback;
using engine::rope::BodyState;
using engine::rope::RopeEnd;
using engine::rope::RopeSettings;
using engine::rope::RopeSolver;

constexpr float kStep = 0.02f;
// Rest length of the whole rope, shared by both solvers and by every counter that compares against
// it.
constexpr float kRest = 3.0f;
constexpr float kParticleMass = 0.02f;
// The hanging body weighs 0.02 * 1000 = 20.
constexpr float kMassRatio = 1000.0f;
constexpr float kDamping = 1.0f;  // per second
// Each step of 0.02 s is cut into eight substeps of 0.0025 s, for both solvers.
constexpr int kSubsteps = 8;
constexpr float kGravity = -9.81f;

RopeSettings Settings(int particles, int iterations, bool tethers) {
  RopeSettings s;
  // A chain of n particles has n - 1 segments: 32 particles give 3 / 31, about 0.097 per segment.
  s.Resolution = kRest / static_cast<float>(particles - 1);
  s.ParticleMass = kParticleMass;
  s.Substeps = kSubsteps;
  s.Iterations = iterations;
  s.Damping = kDamping;
  s.Tethers = tethers;
  return s;
}

// The pulled end's x: 3 at step 0, 4.5 at step 25, and 6 from step 50 on, where the min holds it
// at strain 2.
float PullTarget(int step) { return kRest * (1.0f + std::min(1.0f, static_cast<float>(step) / 50.0f)); }

// A rigid body reduced to its centre of mass, stepped the way the physics step does it.
struct PointMass {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  float mass = 1.0f;
  // The solver's position correction and impulse go in first. Gravity is then added to the
  // velocity before the velocity moves the body, so the new velocity, not the old one, carries it
  // through the step.
  void Step(const BodyFeedback& feedback, float dt) {
    position += feedback.PositionCorrection;
    velocity += feedback.Impulse / mass;
    velocity.y += kGravity * dt;
    position += velocity * dt;
  }
};

// ---- ours ------------------------------------------------------------------------------------

void OursPulled(benchmark::State& state, bool tethers) {
  const int particles = static_cast<int>(state.range(0));
  const int iterations = static_cast<int>(state.range(1));
  RopeSolver rope(Settings(particles, iterations, tethers));
  rope.Build({0, 0, 0}, {kRest, 0, 0}, kRest);
  // Both pins are set anew before each step; the last one follows PullTarget.
  auto step = [&](int i) {
    rope.Pin(rope.EndParticle(RopeEnd::First), {0, 0, 0});
    rope.Pin(rope.EndParticle(RopeEnd::Last), {PullTarget(i), 0, 0});
    rope.Step(kStep);
  };
  int i = 0;
  // The pull ends at step 50, and a further hundred steps let the rope settle. The timed loop
  // carries `i` on, so the target stays at strain 2 throughout.
  for (; i < 150; ++i) step(i);
  for (auto _ : state) step(i++);
  const auto& chain = rope.Chain();
  const float mean = rope.CurrentLength() / static_cast<float>(chain.size() - 1);
  float spread = 0.0f;
  for (std::size_t k = 0; k + 1 < chain.size(); ++k)
    spread = std::max(spread, std::abs(glm::distance(rope.Position(chain[k]), rope.Position(chain[k + 1])) / mean - 1.0f));
  // Zero when the rope is exactly twice its rest length, that is 6 / 3.
  state.counters["strain_error"] = std::abs(rope.CurrentLength() / rope.RestLength() - 2.0f);
  state.counters["spread"] = spread;
  // The count the solver actually ended up with, to check against the requested `particles`.
  state.counters["particles"] = static_cast<double>(rope.ActiveParticleCount());
}

void OursHeavy(benchmark::State& state, bool tethers) {
  const int particles = static_cast<int>(state.range(0));
  const int iterations = static_cast<int>(state.range(1));
  RopeSolver rope(Settings(particles, iterations, tethers));
  rope.Build({0, 0, 0}, {0, -kRest, 0}, kRest);
  // The body starts at the rope's lower end with the rope at rest length, so the stretch begins at
  // 0.
  PointMass body{{0, -kRest, 0}};
  body.mass = kParticleMass * kMassRatio;
  const int top = rope.EndParticle(RopeEnd::First);
  const int bottom = rope.EndParticle(RopeEnd::Last);
  bool finite = true;
  auto step = [&] {
    rope.Pin(top, {0, 0, 0});
    // The solver is handed a fresh copy of the body's state each step, with its inverse mass: 1 /
    // 20 = 0.05.
    rope.CoupleBody(bottom, BodyState{body.position, body.velocity, 1.0f / body.mass, true});
    rope.Step(kStep);
    // The feedback belongs to the rope step just taken, so the body may move only after it. The
    // next CoupleBody then passes on the new position and velocity.
    body.Step(rope.Feedback(bottom), kStep);
    // Once false it stays false, so a blow-up at any step, warm-up included, shows in the counter.
    finite = finite && std::isfinite(body.position.y);
  };
  for (int i = 0; i < 200; ++i) step();
  for (auto _ : state) step();
  // The pin is at the origin, so the body's distance from it is simply the length of its position.
  // A body at y = -3.03 gives 0.01.
  state.counters["stretch"] = glm::length(body.position) / kRest - 1.0f;
  state.counters["finite"] = finite ? 1 : 0;
}

// ---- Bullet ----------------------------------------------------------------------------------

struct BulletWorld {
  // Member order matters: the dispatcher takes the address of `config`, and the world takes those
  // of the four members above it, so they must be built earlier and destroyed later.
  btSoftBodyRigidBodyCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  // Declared after the world and so destroyed before it; the destructor therefore has to take the
  // rope and the body out of the world first.
  std::unique_ptr<btSoftBody> rope;
  std::unique_ptr<btSphereShape> shape;
  std::unique_ptr<btDefaultMotionState> motion;
  std::unique_ptr<btRigidBody> body;

  BulletWorld() {
    world.setGravity(btVector3(0, kGravity, 0));
    btSoftBodyWorldInfo& info = world.getWorldInfo();
    // Soft bodies read their gravity from this info block, not from the world's setting for rigid
    // bodies, so it is set in both places.
    info.m_gravity = btVector3(0, kGravity, 0);
    // No air drag, which leaves kDP as the rope's damping.
    info.air_density = 0;
    info.m_sparsesdf.Initialize();
  }
  ~BulletWorld() {
    if (rope) world.removeSoftBody(rope.get());
    if (body) world.removeRigidBody(body.get());
  }

  // A rope of `particles` nodes from `from` to `to`, ends fixed as `fixeds` says (1 first, 2 last),
  // every link's rest length set directly: Bullet's constant update would reset it to the distance.
  void MakeRope(const btVector3& from, const btVector3& to, int particles, int fixeds, int iterations) {
    // CreateRope counts only the nodes between the two ends, hence the minus 2: 30 inner nodes for
    // 32 particles.
    rope.reset(btSoftBodyHelpers::CreateRope(world.getWorldInfo(), from, to, particles - 2, fixeds));
    for (int i = 0; i < rope->m_nodes.size(); ++i) {
      // `fixeds` is a bit mask, 1 for the first node and 2 for the last. Bullet treats mass 0 as
      // immovable, so a fixed end must not receive the particle mass.
      const bool fixed = (i == 0 && (fixeds & 1)) || (i == rope->m_nodes.size() - 1 && (fixeds & 2));
      rope->setMass(i, fixed ? 0 : kParticleMass);
    }
    rope->m_cfg.piterations = iterations;
    // Bullet applies this factor once per substep, so the rate per second is scaled by the
    // substep: 1 * 0.02 / 8 = 0.0025.
    rope->m_cfg.kDP = kDamping * kStep / kSubsteps;
    rope->m_materials[0]->m_kLST = 1;
    rope->updateConstants();
    // setMass marks the constants as stale, and the next step would recompute them. Clearing the
    // flag after the explicit update keeps the rest lengths written below.
    rope->m_bUpdateRtCst = false;
    const btScalar rest = kRest / static_cast<btScalar>(particles - 1);
    for (int i = 0; i < rope->m_links.size(); ++i) {
      rope->m_links[i].m_rl = rest;
      // The link solver works with the squared rest length cached here, so both values have to
      // change together.
      rope->m_links[i].m_c1 = rest * rest;
    }
    world.addSoftBody(rope.get());
  }

  void Step() { world.stepSimulation(kStep, kSubsteps, kStep / kSubsteps); }

  float Length() const {
    float length = 0;
    for (int i = 0; i < rope->m_links.size(); ++i)
      length += (rope->m_links[i].m_n[0]->m_x - rope->m_links[i].m_n[1]->m_x).length();
    return length;
  }
  // Summed from the links rather than taken from kRest, so `rest_kept` can tell whether the
  // lengths set in MakeRope survived the run.
  float RestLength() const {
    float rest = 0;
    for (int i = 0; i < rope->m_links.size(); ++i) rest += rope->m_links[i].m_rl;
    return rest;
  }
};

void BulletPulled(benchmark::State& state) {
  const int particles = static_cast<int>(state.range(0));
  const int iterations = static_cast<int>(state.range(1));
  BulletWorld w;
  w.MakeRope(btVector3(0, 0, 0), btVector3(kRest, 0, 0), particles, 1 | 2, iterations);
  // The reference stays valid because no nodes are added to the rope after this.
  btSoftBody::Node& last = w.rope->m_nodes[w.rope->m_nodes.size() - 1];
  auto step = [&](int i) {
    // m_q is the previous position, from which Bullet derives a node's velocity. Moving both
    // together keeps the jump from counting as speed.
    last.m_x = last.m_q = btVector3(PullTarget(i), 0, 0);
    w.Step();
  };
  int i = 0;
  for (; i < 150; ++i) step(i);
  for (auto _ : state) step(i++);
  const float mean = w.Length() / static_cast<float>(w.rope->m_links.size());
  float spread = 0;
  for (int k = 0; k < w.rope->m_links.size(); ++k)
    spread = std::max(spread, std::abs((w.rope->m_links[k].m_n[0]->m_x - w.rope->m_links[k].m_n[1]->m_x).length() / mean - 1.0f));
  state.counters["strain_error"] = std::abs(w.Length() / w.RestLength() - 2.0f);
  state.counters["spread"] = spread;
  state.counters["rest_kept"] = std::abs(w.RestLength() - kRest) < 1e-4f ? 1 : 0;
}

void BulletHeavy(benchmark::State& state) {
  const int particles = static_cast<int>(state.range(0));
  const int iterations = static_cast<int>(state.range(1));
  BulletWorld w;
  // Only the first node is fixed; the last stays free to carry the body.
  w.MakeRope(btVector3(0, 0, 0), btVector3(0, -kRest, 0), particles, 1, iterations);
  const btScalar mass = kParticleMass * kMassRatio;
  w.shape = std::make_unique<btSphereShape>(0.05f);
  btVector3 inertia;
  w.shape->calculateLocalInertia(mass, inertia);
  btTransform start;
  start.setIdentity();
  start.setOrigin(btVector3(0, -kRest, 0));
  w.motion = std::make_unique<btDefaultMotionState>(start);
  // The body keeps plain pointers to the motion state and the shape, so BulletWorld owns them for
  // as long as the body lives.
  w.body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, w.motion.get(), w.shape.get(), inertia));
  // Without this Bullet could put the hanging body to sleep once it settles, and the timed steps
  // would no longer measure the same work.
  w.body->setActivationState(DISABLE_DEACTIVATION);
  w.world.addRigidBody(w.body.get());
  // The last argument turns off collisions between the rope and the anchored body, since the
  // sphere is centred right on the node it hangs from.
  w.rope->appendAnchor(w.rope->m_nodes.size() - 1, w.body.get(), true);
  bool finite = true;
  auto step = [&] {
    w.Step();
    finite = finite && std::isfinite(w.body->getCenterOfMassPosition().y());
  };
  for (int i = 0; i < 200; ++i) step();
  for (auto _ : state) step();
  state.counters["stretch"] = w.body->getCenterOfMassPosition().length() / kRest - 1.0f;
  state.counters["finite"] = finite ? 1 : 0;
  state.counters["rest_kept"] = std::abs(w.RestLength() - kRest) < 1e-4f ? 1 : 0;
}

// A standing character's eleven capsules (hips, chest, head, two-part arms and legs) around x = 0.
std::vector<engine::rope::RopeObstacle> Character() {
  using engine::rope::RopeObstacle;
  auto capsule = [](glm::vec3 a, glm::vec3 b, float r) {
    RopeObstacle o;
    o.Kind = RopeObstacle::Shape::Capsule;
    o.A = a;
    o.B = b;
    o.Radius = r;
    return o;
  };
  // Consecutive limb capsules share an end point, such as the elbow at x = -0.55, so the limbs
  // have no gaps for the rope to slip through.
  return {capsule({-0.15f, -1.0f, 0}, {0.15f, -1.0f, 0}, 0.15f),  capsule({0, -0.8f, 0}, {0, -0.4f, 0}, 0.2f),
          capsule({0, -0.2f, 0}, {0, -0.05f, 0}, 0.12f),          capsule({-0.25f, -0.4f, 0}, {-0.55f, -0.45f, 0}, 0.06f),
          capsule({-0.55f, -0.45f, 0}, {-0.85f, -0.5f, 0}, 0.05f), capsule({0.25f, -0.4f, 0}, {0.55f, -0.45f, 0}, 0.06f),
          capsule({0.55f, -0.45f, 0}, {0.85f, -0.5f, 0}, 0.05f),   capsule({-0.12f, -1.1f, 0}, {-0.14f, -1.5f, 0}, 0.08f),
          capsule({-0.14f, -1.5f, 0}, {-0.15f, -1.9f, 0}, 0.07f), capsule({0.12f, -1.1f, 0}, {0.14f, -1.5f, 0}, 0.08f),
          capsule({0.14f, -1.5f, 0}, {0.15f, -1.9f, 0}, 0.07f)};
}

void OursDraped(benchmark::State& state, bool collide) {
  const int particles = static_cast<int>(state.range(0));
  const int iterations = static_cast<int>(state.range(1));
  RopeSolver rope(Settings(particles, iterations, true));
  // The ends are about 2.41 apart while the rope is 3 long, so there is slack to sag over the
  // body. The opposite z offsets make it cross from front to back.
  const glm::vec3 left(-1.2f, 0.2f, 0.1f), right(1.2f, 0.2f, -0.1f);
  rope.Build(left, right, kRest);
  const auto capsules = Character();
  // Without collisions the capsules are still kept for the depth measurement, so the two variants
  // can be compared.
  if (collide) rope.SetObstacles(capsules);
  auto step = [&] {
    rope.Pin(rope.EndParticle(RopeEnd::First), left);
    rope.Pin(rope.EndParticle(RopeEnd::Last), right);
    rope.Step(kStep);
  };
  for (int i = 0; i < 200; ++i) step();
  for (auto _ : state) step();
  float deepest = 0.0f;
  for (int i : rope.Chain())
    for (const auto& c : capsules) {
      const glm::vec3 p = rope.Position(i), ab = c.B - c.A;
      // Projects the particle onto the capsule's axis, clamped to its ends. The division needs A
      // and B to differ, which holds for all of Character()'s capsules.
      const float t = std::clamp(glm::dot(p - c.A, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
      // Radius minus distance to the axis: 0.2 - 0.15 puts a particle 0.05 deep. Particles outside
      // give negative values, which the starting 0 discards.
      deepest = std::max(deepest, c.Radius - glm::distance(p, c.A + ab * t));
    }
  state.counters["deepest"] = deepest;
}

void Sizes(benchmark::internal::Benchmark* b) {
  // Two sizes times three iteration counts make six runs per benchmark. The order of the arguments
  // must match the range(0) and range(1) reads above.
  for (int particles : {32, 128})
    for (int iterations : {1, 2, 4}) b->Args({particles, iterations});
  b->ArgNames({"particles", "iterations"});
}

void BM_OursPulled(benchmark::State& s) { OursPulled(s, true); }
void BM_BulletPulled(benchmark::State& s) { BulletPulled(s); }
void BM_OursHeavy(benchmark::State& s) { OursHeavy(s, true); }
// Same load with tethers off, so the difference from BM_OursHeavy shows what they contribute.
void BM_OursHeavyNoTethers(benchmark::State& s) { OursHeavy(s, false); }
void BM_BulletHeavy(benchmark::State& s) { BulletHeavy(s); }

BENCHMARK(BM_OursPulled)->Apply(Sizes);
BENCHMARK(BM_BulletPulled)->Apply(Sizes);
BENCHMARK(BM_OursHeavy)->Apply(Sizes);
BENCHMARK(BM_OursHeavyNoTethers)->Apply(Sizes);
BENCHMARK(BM_BulletHeavy)->Apply(Sizes);
void BM_OursDraped(benchmark::State& s) { OursDraped(s, false); }
void BM_OursDrapedColliding(benchmark::State& s) { OursDraped(s, true); }
BENCHMARK(BM_OursDraped)->Apply(Sizes);
BENCHMARK(BM_OursDrapedColliding)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
