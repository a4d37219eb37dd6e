/*
 * Collects frame times per build index and prints a level's median once a frame arrives for a
 * different index, then drops its samples.
 */
#include "app/FrameTimes.h"

#include <algorithm>
#include <cstdio>

namespace app {

void FrameTimes::Add(int buildIndex, double ms) {
  if (buildIndex != _last) Report(_last);
  _last = buildIndex;
  _times[buildIndex].push_back(ms);
}

void FrameTimes::Report(int buildIndex) {
  auto it = _times.find(buildIndex);
  if (it == _times.end() || it->second.empty()) return;
  std::vector<double>& t = it->second;
  // Only the middle element needs its sorted place: 4, 1, 3, 2 has index 4 / 2 = 2 and reports 3,
  // the upper of the two middle values.
  std::nth_element(t.begin(), t.begin() + static_cast<long>(t.size() / 2), t.end());
  std::printf("frame-times {\"level\": %d, \"frames\": %zu, \"median_ms\": %.3f}\n", buildIndex, t.size(), t[t.size() / 2]);
  std::fflush(stdout);
  // Erasing is also what lets ReportAll's loop end.
  _times.erase(it);
}

void FrameTimes::ReportAll() {
  while (!_times.empty()) Report(_times.begin()->first);
}

}  // namespace app
