// One full-body solve of a character with all four limbs aimed, as the game runs it once per
// character per frame: the pose is restored, the targets move a little, the solver runs.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/ik/FullBodyIK.h"
#include "engine/ik/FullBodySolver.h"

namespace {

using engine::ik::BonePose;
using engine::ik::FullBodyIK;
using engine::ik::DefaultBoneOffset;
using engine::ik::FullBodySolver;
using engine::ik::HumanoidBone;
using engine::ik::kHumanoidBoneCount;
using engine::ik::Limb;

void RestorePose(FullBodySolver& solver) {
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    auto bone = static_cast<HumanoidBone>(i);
    solver.SetLocalPose(bone, {DefaultBoneOffset(bone), glm::quat(1.0f, 0.0f, 0.0f, 0.0f)});
  }
}

// `reach` scales how far the targets sit from the limbs: below 1 every limb reaches, well
// above 1 the arms lean the body and the limbs end straight.
void SolveFourLimbs(benchmark::State& state, float reach) {
  FullBodySolver solver;
  solver.SetRootPose({glm::vec3(1.0f, 0.0f, -2.0f), glm::angleAxis(0.4f, glm::vec3(0, 1, 0))});
  RestorePose(solver);
  solver.UpdateWorldPoses();
  const glm::vec3 roots[4] = {solver.WorldPose(HumanoidBone::LeftUpperArm).Position,
                              solver.WorldPose(HumanoidBone::RightUpperArm).Position,
                              solver.WorldPose(HumanoidBone::LeftUpperLeg).Position,
                              solver.WorldPose(HumanoidBone::RightUpperLeg).Position};
  const glm::vec3 aims[4] = {{0.25f, 0.2f, 0.3f}, {-0.2f, -0.3f, 0.25f}, {0.05f, -0.6f, 0.3f}, {-0.1f, -0.7f, -0.2f}};
  for (int l = 0; l < 4; ++l) solver.SetWeight(static_cast<Limb>(l), 1.0f);
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.016f;
    glm::vec3 sway(0.05f * std::sin(t), 0.05f * std::cos(1.3f * t), 0.03f * std::sin(0.7f * t));
    for (int l = 0; l < 4; ++l) solver.SetTarget(static_cast<Limb>(l), roots[l] + (aims[l] + sway) * reach);
    RestorePose(solver);
    solver.Solve();
    benchmark::DoNotOptimize(solver.WorldPose(HumanoidBone::LeftHand).Position);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FullBodySolve_Reachable(benchmark::State& state) { SolveFourLimbs(state, 1.0f); }
void BM_FullBodySolve_OutOfReach(benchmark::State& state) { SolveFourLimbs(state, 3.0f); }

// The same solve through the character's component: bone transforms read, restored and written
// back, effector objects read, as the frame's IK step runs it.
void BM_FullBodyIKComponent_Reachable(benchmark::State& state) {
  engine::Engine engine;
  engine::Scene& scene = engine.Scenes().CreateScene("Bench");
  engine::SceneObject* root = engine::SceneObject::Create("Character", nullptr, &scene);
  std::array<engine::Transform*, kHumanoidBoneCount> bones{};
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    auto bone = static_cast<HumanoidBone>(i);
    HumanoidBone parent = engine::ik::HumanoidBoneParent(bone);
    engine::Transform* above = parent == HumanoidBone::Count ? &root->GetTransform() : bones[static_cast<int>(parent)];
    bones[i] = &engine::SceneObject::Create(std::string(engine::ik::HumanoidBoneName(bone)), above)->GetTransform();
    bones[i]->SetLocalPosition(DefaultBoneOffset(bone));
  }
  auto* ik = root->AddComponent<FullBodyIK>();
  const glm::vec3 aims[4] = {{-0.25f, 0.2f, 0.3f}, {0.2f, -0.3f, 0.25f}, {-0.05f, -0.6f, 0.3f}, {0.1f, -0.7f, -0.2f}};
  std::array<engine::Transform*, 4> effectors{};
  std::array<glm::vec3, 4> roots{};
  for (int l = 0; l < 4; ++l) {
    auto limb = static_cast<Limb>(l);
    effectors[l] = &engine::SceneObject::Create("Target", &root->GetTransform())->GetTransform();
    ik->EffectorField(limb) = engine::Ref<engine::Transform>(effectors[l]);
    roots[l] = bones[static_cast<int>(engine::ik::BonesOf(limb).Upper)]->Position();
  }
  ik->Bind();
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.016f;
    glm::vec3 sway(0.05f * std::sin(t), 0.05f * std::cos(1.3f * t), 0.03f * std::sin(0.7f * t));
    for (int l = 0; l < 4; ++l) effectors[l]->SetPosition(roots[l] + aims[l] + sway);
    ik->Solve();
    benchmark::DoNotOptimize(bones[static_cast<int>(HumanoidBone::LeftHand)]->Position());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_FullBodySolve_Reachable);
BENCHMARK(BM_FullBodySolve_OutOfReach);
BENCHMARK(BM_FullBodyIKComponent_Reachable);

}  // namespace

BENCHMARK_MAIN();
