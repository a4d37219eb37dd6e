// What a frame of game logic costs: resuming 1,000 frame tasks and calling 1,000 Updates,
// beside the floor of 1,000 std::function calls doing the same work.

#include <benchmark/benchmark.h>

#include "bench/Ratios.h"

#include <coroutine>
#include <functional>
#include <vector>

#include "engine/core/Engine.h"

namespace {

// Every workload here bumps this same counter, so the differences between figures come from how
// the increment is reached.
int gCounter = 0;

class Ticker : public engine::Component {
 protected:
  void Update() override { benchmark::DoNotOptimize(++gCounter); }
};

// Has no Update of its own, so it can own the tasks without adding work to the frame.
class Idle : public engine::Component {};

// Does one increment per frame and never finishes, which keeps the number of live tasks constant
// throughout the measurement.
engine::Task Loop() {
  for (;;) {
    benchmark::DoNotOptimize(++gCounter);
    co_await engine::NextFrame();
  }
}

void BM_Resume1000FrameTasks(benchmark::State& state) {
  engine::Engine e;
  e.Scenes().CreateScene("bench");
  auto* host = engine::SceneObject::Create("host")->AddComponent<Idle>();
  for (int i = 0; i < 1000; ++i) host->StartTask(Loop());
  // One frame runs before timing starts, keeping first-frame work out of the figure.
  e.Frame(1.0f / 60);
  for (auto _ : state) e.Frame(1.0f / 60);
  // Counts single resumes rather than frames: 5 iterations report 5,000 items.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Resume1000FrameTasks);

void BM_Call1000Updates(benchmark::State& state) {
  engine::Engine e;
  e.Scenes().CreateScene("bench");
  for (int i = 0; i < 1000; ++i) engine::SceneObject::Create("t")->AddComponent<Ticker>();
  e.Frame(1.0f / 60);
  for (auto _ : state) e.Frame(1.0f / 60);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Call1000Updates);

// The cost of a frame with no objects in it, which the two frame benchmarks above also contain.
void BM_EmptyFrame(benchmark::State& state) {
  engine::Engine e;
  e.Scenes().CreateScene("bench");
  e.Frame(1.0f / 60);
  for (auto _ : state) e.Frame(1.0f / 60);
}
BENCHMARK(BM_EmptyFrame);

void BM_Call1000StdFunctions(benchmark::State& state) {
  std::vector<std::function<void()>> calls;
  for (int i = 0; i < 1000; ++i) calls.emplace_back([] { benchmark::DoNotOptimize(++gCounter); });
  for (auto _ : state)
    for (auto& f : calls) f();
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Call1000StdFunctions);

// The floor under the frame tasks: 1,000 bare coroutines resumed from a vector, with no
// scheduler at all (the coroutines are the same kind of loop, pooled frames aside).
struct Bare {
  struct promise_type {
    Bare get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    // The body does not start on creation, so each coroutine's first increment happens at its
    // first resume, inside the timed loop.
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() {}
  };
  // Bare has no destructor, so the coroutine outlives the temporary that BareLoop returns and
  // whoever copied the handle must destroy it.
  std::coroutine_handle<promise_type> handle;
};

Bare BareLoop() {
  for (;;) {
    benchmark::DoNotOptimize(++gCounter);
    co_await std::suspend_always();
  }
}

void BM_Resume1000BareCoroutines(benchmark::State& state) {
  std::vector<std::coroutine_handle<>> handles;
  for (int i = 0; i < 1000; ++i) handles.push_back(BareLoop().handle);
  for (auto _ : state)
    for (auto h : handles) h.resume();
  // The loops never end by themselves; destroying them while suspended is what frees their frames.
  for (auto h : handles) h.destroy();
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Resume1000BareCoroutines);

}  // namespace

// Names must match the registered benchmarks exactly, as a pair with a missing figure is skipped.
// The ratio is peer time over ours: 20 ns against a peer's 5 ns prints 0.25x, the price of the
// scheduler over bare coroutines.
RP_BENCHMARK_MAIN_WITH_PEERS({"BM_Resume1000FrameTasks", "BM_Call1000StdFunctions"},
                             {"BM_Resume1000FrameTasks", "BM_Resume1000BareCoroutines"},
                             {"BM_Call1000Updates", "BM_Call1000StdFunctions"})
