#pragma once
// A benchmark main that, after the usual table, prints each of our figures beside its peer's
// from the same run, with how many times faster ours is:
//
//   RP_BENCHMARK_MAIN_WITH_PEERS({"BM_BusFire/8", "BM_BoostSignals2/8"}, ...)
//
// Figures are CPU time per iteration, as the table shows them. With --benchmark_repetitions the
// figure is the median of the repetitions (also when only the aggregates are displayed or
// reported).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rp_bench {

struct Peer {
  const char* ours;
  const char* peer;
};

class PeerReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      // Keyed by the benchmark's own name, without the aggregate's suffix.
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") _median[name] = r.GetAdjustedCPUTime();
      } else {
        _cpu[name] = r.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintPeers(const std::vector<Peer>& peers) const {
    bool header = false;
    for (const Peer& p : peers) {
      double a = 0.0, b = 0.0;
      if (!Figure(p.ours, a) || !Figure(p.peer, b) || a <= 0) continue;
      if (!header) {
        std::printf("\n%-40s %12s   %-40s %12s %9s%s\n", "ours", "cpu ns", "peer", "cpu ns", "speed-up",
                    _median.empty() ? "" : "   (medians of the repetitions)");
        header = true;
      }
      std::printf("%-40s %12.1f   %-40s %12.1f %7.2fx\n", p.ours, a, p.peer, b, b / a);
    }
  }

 private:
  // The median of the repetitions when there were some, else the one run's figure.
  bool Figure(const std::string& name, double& out) const {
    auto m = _median.find(name);
    if (m != _median.end()) {
      out = m->second;
      return true;
    }
    auto c = _cpu.find(name);
    if (c == _cpu.end()) return false;
    out = c->second;
    return true;
  }

  std::map<std::string, double> _cpu, _median;
};

inline int RunWithPeers(int argc, char** argv, const std::vector<Peer>& peers) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PeerReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintPeers(peers);
  benchmark::Shutdown();
  return 0;
}

}  // namespace rp_bench

#define RP_BENCHMARK_MAIN_WITH_PEERS(...) \
  int main(int argc, char** argv) { return rp_bench::RunWithPeers(argc, argv, {__VA_ARGS__}); }
