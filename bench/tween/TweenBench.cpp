// The tween step with 1,000 tweens alive, the load of a busy win sequence many times over:
// position, rotation, scale and float tweens on a few hundred objects, advanced once per frame.
// Tweens are long (a day of game time, far more frames than any run measures, so none ends under
// a long --benchmark_min_time) so the set stays the same across iterations; a second case restarts
// short tweens from their completions so finishing and pooling are measured too.
//
// 1,000 float tweens, sine in-out, each writing one float per frame, beside the packaged tweeny
// library doing the same writes: the per-tween cost of the step itself.

#include <benchmark/benchmark.h>

#include "bench/Ratios.h"

#include <glm/gtc/quaternion.hpp>
#include <tweeny/tweeny.h>

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/Tweens.h"

namespace {

using namespace engine;
using namespace engine::tween;

constexpr int kTweens = 1000;
constexpr float kDt = 1.0f / 60.0f;
constexpr int kLongSeconds = 24 * 3600;

struct World {
  Engine engine;
  std::vector<SceneObject*> objects;
  std::vector<float> values;
  World() {
    auto& scene = engine.Scenes().CreateScene("bench");
    for (int i = 0; i < kTweens / 4; ++i) objects.push_back(SceneObject::Create("O", nullptr, &scene));
    values.resize(kTweens / 4);
  }
  // A quarter each of world moves, world rotations, local scales and floats.
  void StartMixed(float duration) {
    for (size_t i = 0; i < objects.size(); ++i) {
      Transform& t = objects[i]->GetTransform();
      float f = static_cast<float>(i);
      Tweens::Move(t, {f, 1, 2}, duration);
      Tweens::Rotate(t, glm::angleAxis(f * 0.01f, glm::vec3(0, 1, 0)), duration);
      Tweens::Scale(t, {2, 2, 2}, duration).SetEase(Ease::OutBack);
      float* v = &values[i];
      Tween::To(
          objects[i], [v] { return *v; }, [v](float x) { *v = x; }, 10.0f, duration)
          .SetEase(Ease::InOutSine);
    }
  }
};

void BM_TweenStep1000Active(benchmark::State& state) {
  World world;
  world.StartMixed(static_cast<float>(kLongSeconds));
  TweenManager& manager = TweenManager::Get();
  for (auto _ : state) {
    manager.Update(kDt, kDt);
    benchmark::DoNotOptimize(world.values.data());
  }
  state.counters["active"] = static_cast<double>(manager.ActiveCount());
  state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_TweenStep1000Active);

// The same through the engine's frame (all other frame steps are empty here).
void BM_EngineFrame1000Tweens(benchmark::State& state) {
  World world;
  world.StartMixed(static_cast<float>(kLongSeconds));
  for (auto _ : state) world.engine.Frame(kDt);
  state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_EngineFrame1000Tweens);

// 1,000 short float tweens that restart themselves from their completions: every frame some
// finish, run a callback and take a pooled slot again.
void BM_TweenChurn1000(benchmark::State& state) {
  World world;
  struct Chain {
    SceneObject* owner;
    float* value;
    float duration;
    void Start() {
      Tween::To(
          owner, [v = value] { return *v; }, [v = value](float x) { *v = x; }, *value + 1.0f, duration)
          .OnComplete([this] { Start(); });
    }
  };
  std::vector<float> values(kTweens, 0.0f);
  std::vector<Chain> chains;
  chains.reserve(kTweens);
  for (int i = 0; i < kTweens; ++i)
    chains.push_back({world.objects[static_cast<size_t>(i) % world.objects.size()], &values[static_cast<size_t>(i)],
                      0.05f + 0.001f * static_cast<float>(i % 100)});
  for (auto& c : chains) c.Start();
  TweenManager& manager = TweenManager::Get();
  for (auto _ : state) manager.Update(kDt, kDt);
  state.counters["pool"] = static_cast<double>(manager.PoolSize());
  state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_TweenChurn1000);

void BM_FloatTweens1000(benchmark::State& state) {
  World world;
  std::vector<float> values(kTweens, 0.0f);
  for (int i = 0; i < kTweens; ++i) {
    float* v = &values[static_cast<size_t>(i)];
    Tween::To(
        world.objects[static_cast<size_t>(i) % world.objects.size()], [v] { return *v; }, [v](float x) { *v = x; },
        10.0f, static_cast<float>(kLongSeconds))
        .SetEase(Ease::InOutSine);
  }
  TweenManager& manager = TweenManager::Get();
  for (auto _ : state) {
    manager.Update(kDt, kDt);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_FloatTweens1000);

void BM_Tweeny1000Floats(benchmark::State& state) {
  std::vector<float> values(kTweens, 0.0f);
  std::vector<tweeny::tween<float>> tweens;
  tweens.reserve(kTweens);
  for (int i = 0; i < kTweens; ++i)
    tweens.push_back(tweeny::from(0.0f).to(10.0f).during(kLongSeconds * 1000).via(tweeny::easing::sinusoidalInOut));
  for (auto _ : state) {
    for (size_t i = 0; i < tweens.size(); ++i) values[i] = tweens[i].step(16);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_Tweeny1000Floats);

}  // namespace

RP_BENCHMARK_MAIN_WITH_PEERS({"BM_FloatTweens1000", "BM_Tweeny1000Floats"},
                             {"BM_TweenStep1000Active", "BM_Tweeny1000Floats"})
