/*
 * Collects frame times per build index and prints their medians as one line. Add reports the
 * previous level as soon as the index changes, and Report drops the series it printed, so a level
 * entered again starts a new series and gets another line.
 */
#include "app/FrameTimes.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace app {

namespace {
double Median(std::vector<double>& v) {
  // Reorders `v`, which must not be empty. An even count gives the upper middle value: 1, 2, 3, 4
  // gives 3.
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}
}  // namespace

void FrameTimes::Add(int buildIndex, const Sample& sample) {
  if (buildIndex != _last) Report(_last);
  _last = buildIndex;
  Series& s = _times[buildIndex];
  s.frame.push_back(sample.frameMs);
  if (sample.workMs >= 0.0) s.work.push_back(sample.workMs);
  if (sample.intervalMs >= 0.0) s.interval.push_back(sample.intervalMs);
}

void FrameTimes::Report(int buildIndex) {
  auto it = _times.find(buildIndex);
  if (it == _times.end() || it->second.frame.empty()) return;
  Series& s = it->second;
  std::string line = "frame-times {\"level\": " + std::to_string(buildIndex) + ", \"frames\": " + std::to_string(s.frame.size());
  char figure[64];
  std::snprintf(figure, sizeof figure, ", \"frame_median_ms\": %.3f", Median(s.frame));
  line += figure;
  if (!s.work.empty()) {
    std::snprintf(figure, sizeof figure, ", \"work_median_ms\": %.3f", Median(s.work));
    line += figure;
  }
  if (!s.interval.empty()) {
    std::snprintf(figure, sizeof figure, ", \"interval_median_ms\": %.3f", Median(s.interval));
    line += figure;
  }
  std::printf("%s}\n", line.c_str());
  std::fflush(stdout);
  _times.erase(it);
}

// The loop ends because Report erases the entry it prints, and Add never leaves one without a
// frame.
void FrameTimes::ReportAll() {
  while (!_times.empty()) Report(_times.begin()->first);
}

}  // namespace app
