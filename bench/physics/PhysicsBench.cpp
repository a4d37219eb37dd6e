// Costs of the physics kit: one fixed step of a falling and of a resting ragdoll, and the
// winch pick (a sphere cast through a level's worth of colliders).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace {

using namespace engine;
using namespace engine::physics;

// The floor's top face lies at y = 0: a box one unit high is centred at y = -0.5. It gets a
// collider but no Rigidbody, so nothing here makes it move.
void Ground(Scene& scene) {
  SceneObject* g = SceneObject::Create("Ground", nullptr, &scene);
  g->GetTransform().SetPosition({0, -0.5f, 0});
  g->AddComponent<BoxCollider>()->SetSize({40, 1, 40});
}

// Eleven capsules joined like a person, dropped at `at`.
void Ragdoll(Scene& scene, const glm::vec3& at) {
  struct Part {
    const char* name;
    // Index into `parts`, or -1 for the root. A parent must stand earlier in the table than its
    // children, because its body is looked up while the list is still being filled.
    int parent;
    // Measured from the character's origin, not from the parent part: it is added to `at` and set
    // as a world position.
    glm::vec3 position;
    float radius, height;
    CapsuleDirection direction;
    // Shifts the capsule from the object's origin, which sits at the joint, to the middle of the
    // limb. LUpperArm: origin x = -0.25, centre -0.15, so the middle is at -0.40; with height 0.3
    // it ends at -0.55, where LLowerArm begins.
    glm::vec3 center;
    float mass;
  };
  using D = CapsuleDirection;
  const Part parts[] = {
      {"Pelvis", -1, {0, 1.0f, 0}, 0.15f, 0.5f, D::X, {0, 0, 0}, 10},
      {"Spine", 0, {0, 1.15f, 0}, 0.15f, 0.55f, D::Y, {0, 0.25f, 0}, 12},
      {"Head", 1, {0, 1.7f, 0}, 0.12f, 0.3f, D::Y, {0, 0.14f, 0}, 4},
      {"LUpperArm", 1, {-0.25f, 1.6f, 0}, 0.06f, 0.3f, D::X, {-0.15f, 0, 0}, 2},
      {"LLowerArm", 3, {-0.55f, 1.6f, 0}, 0.05f, 0.3f, D::X, {-0.15f, 0, 0}, 1.5f},
      {"RUpperArm", 1, {0.25f, 1.6f, 0}, 0.06f, 0.3f, D::X, {0.15f, 0, 0}, 2},
      {"RLowerArm", 5, {0.55f, 1.6f, 0}, 0.05f, 0.3f, D::X, {0.15f, 0, 0}, 1.5f},
      {"LUpperLeg", 0, {-0.12f, 0.9f, 0}, 0.08f, 0.45f, D::Y, {0, -0.22f, 0}, 6},
      {"LLowerLeg", 7, {-0.12f, 0.45f, 0}, 0.06f, 0.45f, D::Y, {0, -0.22f, 0}, 4},
      {"RUpperLeg", 0, {0.12f, 0.9f, 0}, 0.08f, 0.45f, D::Y, {0, -0.22f, 0}, 6},
      {"RLowerLeg", 9, {0.12f, 0.45f, 0}, 0.06f, 0.45f, D::Y, {0, -0.22f, 0}, 4},
  };
  // Runs parallel to `parts`: the body of part i is at index i, which is what makes the parent
  // indices usable.
  std::vector<Rigidbody*> bodies;
  for (const Part& p : parts) {
    Transform* parent = p.parent >= 0 ? &bodies[static_cast<size_t>(p.parent)]->GetTransform() : nullptr;
    SceneObject* o = SceneObject::Create(p.name, parent, &scene);
    o->GetTransform().SetPosition(at + p.position);
    auto* c = o->AddComponent<CapsuleCollider>();
    c->SetRadius(p.radius);
    c->SetHeight(p.height);
    c->SetDirection(p.direction);
    c->SetCenter(p.center);
    auto* rb = o->AddComponent<Rigidbody>();
    rb->SetMass(p.mass);
    // The pelvis has no parent and so no joint; the other ten parts are each joined to their
    // parent's body.
    if (p.parent >= 0) {
      auto* j = o->AddComponent<CharacterJoint>();
      j->SetConnectedBody(bodies[static_cast<size_t>(p.parent)]);
      j->SetAxis({0, -1, 0});
      j->SetSwingAxis({1, 0, 0});
    }
    bodies.push_back(rb);
  }
  // Index 1 is the Spine. Pushing it alone along z makes the joints drag the other parts after it,
  // so the ragdoll topples instead of dropping straight down.
  bodies[1]->AddForce({0, 0, 2.5f}, ForceMode::VelocityChange);
}

void BM_RagdollFallingStep(benchmark::State& state) {
  Engine engine;
  Scene& scene = engine.Scenes().CreateScene("bench");
  Ground(scene);
  PhysicsWorld& world = PhysicsWorld::Of(scene);
  int frames = 0;
  for (auto _ : state) {
    if (frames++ % 60 == 0) {  // keep it falling and tumbling: a fresh ragdoll every 60 steps
      state.PauseTiming();
      // On the first iteration there is no ragdoll yet and Find comes back empty. The pelvis is
      // the root that all other parts hang from.
      if (SceneObject* old = scene.Find("Pelvis")) Destroy(old);
      // A frame of zero length runs between Destroy and the new ragdoll, so no game time passes.
      engine.Frame(0.0f);
      Ragdoll(scene, {0, 1.0f, 0});
      // Called while the timer is stopped, so its work for the new bodies is not charged to the
      // next timed step.
      world.Sync();
      state.ResumeTiming();
    }
    world.Step(Time::kFixedDeltaTime);
  }
}
BENCHMARK(BM_RagdollFallingStep);

void BM_RagdollRestingStep(benchmark::State& state) {
  Engine engine;
  Scene& scene = engine.Scenes().CreateScene("bench");
  Ground(scene);
  Ragdoll(scene, {0, 1.0f, 0});
  PhysicsWorld& world = PhysicsWorld::Of(scene);
  // Untimed steps let the ragdoll drop and settle, so the loop below measures it lying on the
  // ground.
  for (int i = 0; i < 400; ++i) world.Step(Time::kFixedDeltaTime);
  for (auto _ : state) world.Step(Time::kFixedDeltaTime);
}
BENCHMARK(BM_RagdollRestingStep);

// Sixty winches and rope heads in a row; the pick crosses all of them to find the far winch.
void BM_WinchPick(benchmark::State& state) {
  Engine engine;
  Scene& scene = engine.Scenes().CreateScene("bench");
  const int katushka = Layers::NameToLayer("Katushka");
  const int ropeHead = Layers::NameToLayer("RopeHead");
  for (int i = 0; i < 30; ++i) {
    SceneObject* head = SceneObject::Create("Head", nullptr, &scene);
    head->SetLayer(ropeHead);
    head->GetTransform().SetPosition({0.3f * static_cast<float>(i % 3), 0, 2.0f + static_cast<float>(i)});
    head->AddComponent<SphereCollider>()->SetRadius(0.3f);
    SceneObject* winch = SceneObject::Create("Winch", nullptr, &scene);
    winch->SetLayer(katushka);
    // x runs from 3 to 7, so with a width of 1 the nearest face is at x = 2.5, well clear of a
    // cast along x = 0 with radius 0.2.
    winch->GetTransform().SetPosition({3.0f + static_cast<float>(i % 5), 0, 2.0f + static_cast<float>(i)});
    winch->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
  }
  SceneObject* target = SceneObject::Create("Target", nullptr, &scene);
  target->SetLayer(katushka);
  // The last of the row stands at z = 31, so the target lies behind them all yet within the cast's
  // range of 100.
  target->GetTransform().SetPosition({0, 0, 40});
  target->AddComponent<BoxCollider>();
  RaycastHit hit;
  for (auto _ : state) {
    // The mask holds the winch layer only. The heads at x = 0 are in the cast's path, but their
    // layer is not in the mask, which leaves the target as the one to find.
    const bool found = Physics::SphereCast({0, 0, 0}, 0.2f, {0, 0, 1}, hit, 100.0f, 1u << katushka);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_WinchPick);

}  // namespace

BENCHMARK_MAIN();
