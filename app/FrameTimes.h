#pragma once
// Per-level frame work times (--frame-times): the time one frame takes to run and draw, kept per
// build index; when the game leaves a level (or the run ends) one line is printed:
//   frame-times {"level": 11, "frames": 600, "median_ms": 4.210}

#include <map>
#include <vector>

namespace app {

class FrameTimes {
 public:
  // One frame of `ms` milliseconds spent in the level at `buildIndex`.
  void Add(int buildIndex, double ms);
  // Prints the line of every level still held.
  void ReportAll();

 private:
  void Report(int buildIndex);
  std::map<int, std::vector<double>> _times;
  int _last = -1;
};

}  // namespace app
