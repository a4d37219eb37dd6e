#pragma once
// Per-level frame times (--frame-times), kept per build index; when the game leaves a level (or
// the run ends) one line is printed with the median of each figure that was measured, each named
// for what it measures:
//   frame-times {"level": 11, "frames": 600, "frame_median_ms": 0.052, "work_median_ms": 4.210,
//                "interval_median_ms": 16.667}
//   frame_median_ms     the engine's frame alone: input, fixed steps, updates, IK and, with a
//                       window, its draw calls (a headless run has only this figure)
//   work_median_ms      the main thread's work for the frame: events in, the engine frame and the
//                       draw calls, not presenting the picture nor waiting for the display
//   interval_median_ms  from one frame's start to the next one's: the pace the player sees, with
//                       presenting, the display's wait and (in a browser) the page's own drawing

#include <map>
#include <vector>

namespace app {

class FrameTimes {
 public:
  struct Sample {
    double frameMs = 0.0;
    double workMs = -1.0;      // negative: not measured
    double intervalMs = -1.0;  // negative: not measured (the first frame has none)
  };
  // One frame spent in the level at `buildIndex`.
  void Add(int buildIndex, const Sample& sample);
  // Prints the line of every level still held.
  void ReportAll();

 private:
  struct Series {
    std::vector<double> frame, work, interval;
  };
  void Report(int buildIndex);
  std::map<int, Series> _times;
  int _last = -1;
};

}  // namespace app
