// Fire of one signal to N handlers, beside N direct virtual calls, N std::function calls (the
// usual hand-rolled event list) and Boost.Signals2, the packaged peer, with the same handlers.

#include <benchmark/benchmark.h>

#include "bench/Ratios.h"

#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <vector>

#include "game/framework/SignalBus.h"
#include "game/framework/Signals.h"

namespace {

using game::framework::FinishSignal;
using game::framework::SignalBus;

struct IFinishListener {
  virtual ~IFinishListener() = default;
  virtual void OnFinish(const FinishSignal& s) = 0;
};

// Offers the same addition in two forms: OnFinish takes the signal by reference through a virtual
// call, while Handle takes its own copy. The bus, std::function and Boost runs all end in Handle.
struct Counter : engine::Object, IFinishListener {
  int points = 0;
  void OnFinish(const FinishSignal& s) override { points += s.AmountOfPoints; }
  void Handle(FinishSignal s) { points += s.AmountOfPoints; }
};

void BM_BusFire(benchmark::State& state) {
  // Each Counter is allocated separately, so the pointers handed out stay valid when the vector
  // grows. Being declared before the bus, the receivers are also destroyed after it.
  std::vector<std::unique_ptr<Counter>> receivers;
  SignalBus bus;
  for (int i = 0; i < state.range(0); ++i) {
    receivers.push_back(std::make_unique<Counter>());
    bus.Sub<&Counter::Handle>(receivers.back().get());
  }
  for (auto _ : state) {
    // The signal is built inside the loop, as in the other three benchmarks, so its construction
    // weighs on all of them. With 8 receivers one iteration adds 22 to each, 176 in total.
    bus.Fire(FinishSignal(true, 22, true));
    // Makes the compiler treat the updated points as observed, so the additions cannot be dropped
    // or merged across iterations.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DirectVirtual(benchmark::State& state) {
  std::vector<std::unique_ptr<Counter>> receivers;
  std::vector<IFinishListener*> listeners;
  for (int i = 0; i < state.range(0); ++i) {
    receivers.push_back(std::make_unique<Counter>());
    listeners.push_back(receivers.back().get());
  }
  // Lets the listener array escape, so the compiler cannot assume what it holds and turn the
  // virtual calls into direct ones.
  benchmark::DoNotOptimize(listeners.data());
  for (auto _ : state) {
    FinishSignal s(true, 22, true);
    for (IFinishListener* l : listeners) l->OnFinish(s);
    benchmark::ClobberMemory();
  }
  // Counts handler calls rather than fires, which makes the rates for 1, 8 and 64 receivers
  // comparable.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdFunctionList(benchmark::State& state) {
  std::vector<std::unique_ptr<Counter>> receivers;
  std::vector<std::function<void(const FinishSignal&)>> handlers;
  for (int i = 0; i < state.range(0); ++i) {
    receivers.push_back(std::make_unique<Counter>());
    Counter* c = receivers.back().get();
    // The lambda captures one pointer and owns nothing; receivers keeps the Counter alive for as
    // long as the handlers are used.
    handlers.push_back([c](const FinishSignal& s) { c->Handle(s); });
  }
  for (auto _ : state) {
    FinishSignal s(true, 22, true);
    for (auto& h : handlers) h(s);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BoostSignals2(benchmark::State& state) {
  std::vector<std::unique_ptr<Counter>> receivers;
  boost::signals2::signal<void(const FinishSignal&)> signal;
  for (int i = 0; i < state.range(0); ++i) {
    receivers.push_back(std::make_unique<Counter>());
    Counter* c = receivers.back().get();
    // Uses the same lambda as the std::function list, so the two differ only in what stores and
    // calls it.
    signal.connect([c](const FinishSignal& s) { c->Handle(s); });
  }
  for (auto _ : state) {
    signal(FinishSignal(true, 22, true));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each Arg becomes state.range(0) and is appended to the name, giving BM_BusFire/8 for eight
// receivers.
BENCHMARK(BM_BusFire)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_BoostSignals2)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_DirectVirtual)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(BM_StdFunctionList)->Arg(1)->Arg(8)->Arg(64);

}  // namespace

// The size suffix is part of each name, and both sides of a pair use the same size. A filtered run
// prints only the pairs whose two benchmarks both ran.
RP_BENCHMARK_MAIN_WITH_PEERS({"BM_BusFire/1", "BM_BoostSignals2/1"}, {"BM_BusFire/8", "BM_BoostSignals2/8"},
                             {"BM_BusFire/64", "BM_BoostSignals2/64"}, {"BM_BusFire/1", "BM_DirectVirtual/1"},
                             {"BM_BusFire/8", "BM_DirectVirtual/8"}, {"BM_BusFire/64", "BM_DirectVirtual/64"},
                             {"BM_BusFire/8", "BM_StdFunctionList/8"})
