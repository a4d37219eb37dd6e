#pragma once
// A benchmark main that, after the usual table, prints each of our figures beside its peer's
// from the same run, with how many times faster ours is:
//
//   RP_BENCHMARK_MAIN_WITH_PEERS({"BM_BusFire/8", "BM_BoostSignals2/8"}, ...)
//
// Figures are CPU time per iteration, as the table shows them.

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
    for (const Run& r : runs)
      if (!r.error_occurred) _cpu[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintPeers(const std::vector<Peer>& peers) const {
    bool header = false;
    for (const Peer& p : peers) {
      auto a = _cpu.find(p.ours), b = _cpu.find(p.peer);
      if (a == _cpu.end() || b == _cpu.end() || a->second <= 0) continue;
      if (!header) {
        std::printf("\n%-40s %12s   %-40s %12s %9s\n", "ours", "cpu ns", "peer", "cpu ns", "speed-up");
        header = true;
      }
      std::printf("%-40s %12.1f   %-40s %12.1f %7.2fx\n", p.ours, a->second, p.peer, b->second, b->second / a->second);
    }
  }

 private:
  std::map<std::string, double> _cpu;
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
