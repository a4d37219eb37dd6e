// The output limiter on one mixer block (1024 stereo frames, 23 ms of sound), beside the peer
// every block pays anyway: one pass that reads every sample (the peak scan a level meter does).
// A quiet block costs the limiter that scan alone; a loud one a second pass that scales.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/Limiter.h"

namespace {

constexpr size_t kFrames = 1024;

std::vector<float> Block(float level) {
  std::vector<float> s(2 * kFrames);
  for (size_t i = 0; i < s.size(); ++i) s[i] = level * std::sin(0.031f * static_cast<float>(i));
  return s;
}

void BM_PeakScan(benchmark::State& state) {
  const std::vector<float> block = Block(0.5f);
  for (auto _ : state) {
    float peak = 0.0f;
    for (float v : block) peak = std::max(peak, std::fabs(v));
    benchmark::DoNotOptimize(peak);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFrames));
}
BENCHMARK(BM_PeakScan);

void BM_LimiterQuietBlock(benchmark::State& state) {
  std::vector<float> block = Block(0.5f);
  engine::audio::Limiter limiter;
  for (auto _ : state) {
    limiter.Process(block.data(), kFrames, 2);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFrames));
}
BENCHMARK(BM_LimiterQuietBlock);

void BM_LimiterLoudBlock(benchmark::State& state) {
  const std::vector<float> loud = Block(1.8f);
  std::vector<float> block = loud;
  engine::audio::Limiter limiter;
  for (auto _ : state) {
    state.PauseTiming();
    block = loud;  // every block arrives over full scale
    state.ResumeTiming();
    limiter.Process(block.data(), kFrames, 2);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kFrames));
}
BENCHMARK(BM_LimiterLoudBlock);

}  // namespace

BENCHMARK_MAIN();
