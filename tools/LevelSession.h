#pragma once
// One level played headless from a solution script, in its own engine and data folder: what the
// level check, the pose capture and the whole-game tests are built on. It records what a player
// would see: the win or loss, the frame it came at, the highest rope strain, the finish screen
// shown, the money paid and whether a limb was torn off.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/MotionWatch.h"
#include "session/SolutionScript.h"

namespace engine {
class Engine;
}

namespace tools {

struct SessionOptions {
  std::string buildList;          // the build list the level is in
  int level = 1;                  // its build index
  std::string dataDir;            // fresh folder for settings and event logs
  std::vector<session::SolutionStep> steps;
  bool disableGoal = false;       // the pose capture plays without the pose check
  float settleSeconds = 1.5f;     // played on after the last step
  float finishSeconds = 6.0f;     // how long to wait for a finish screen after the finish
  float maxSeconds = 90.0f;
  float dt = 1.0f / 60.0f;
  // A stalled frame of this many seconds once in the middle of every step with room for it (a
  // slow frame that must change nothing); 0: none.
  float stallSeconds = 0.0f;
  bool pressNext = false;         // tap the success screen's next button once it shows
  int traceEvery = 0;             // print winches and attach points every N frames (0: never)
  bool draw = false;
  std::string screenshotAtEnd;     // a picture of the last frame (draws every frame)              // open an offscreen window so frames are drawn (pictures)
  int width = 540, height = 960;
  float watchAfterTear = 0.0f;    // after a tear, play on until the ragdoll is proven at rest, at most this long
  std::string screenshotAfterTear;  // a picture this long after a tear (draws every frame)
  float tearShotSeconds = 0.4f;
};

struct SessionResult {
  bool loaded = false;
  bool won = false;
  bool lost = false;
  bool wonAndLost = false;        // both a win and a loss were published in the level
  long long finishFrame = -1;     // frame of the first finish signal
  float maxStrain = 0.0f;         // highest strain of a cuffed rope before the finish signal
  bool successShown = false;
  bool failShown = false;
  bool limbTorn = false;
  int moneyBefore = 0, moneyAfter = 0;
  bool nextPressed = false;
  int sceneAfter = -1;            // build index of the active scene at the end
  long long frames = 0;
  double seconds = 0.0;           // game time played
  double finishSeconds = -1.0;    // game time of the first finish signal
  int stalls = 0;                 // stalled frames played
  MotionFigures motion;           // jumps, rope depths and ragdoll speeds seen during the session
  std::vector<std::string> headsInMove;  // winches whose head was still being dragged after the last step
  std::vector<std::string> errors;
};

// Runs one session in a child process, so nothing a level leaves behind in the process (run-wide
// service state, caches) can reach the next one; the result comes back through a pipe.
SessionResult RunIsolated(const SessionOptions& options);

// Runs each session in a child process of its own, at most `jobs` at once (at least one), and
// hands every result to `done` in the order of `sessions`, together with what that child printed,
// as soon as it and every session before it have finished: the output reads as if the sessions
// had run one after another.
void RunIsolatedSessions(const std::vector<SessionOptions>& sessions, int jobs,
                         const std::function<void(std::size_t index, const SessionResult& result,
                                                  const std::string& printed)>& done);

// The processors this process may run on (at least one).
int AvailableCores();

// Makes a forked child end with the process that forked it: the kernel kills it when that parent
// ends, and a parent already gone before the request took hold ends it at once. Called first
// thing in the child, with the parent's pid taken before the fork.
void EndWithParent(int parent);

// A fresh folder of the tool's own in the temporary folder ("ropepose-TOOL-XXXXXX"), so two runs
// or two checkouts never share one; empty, with the reason, when it cannot be made.
std::string FreshWorkFolder(const std::string& tool, std::string& error);

// How many sessions a tool plays at once unless told: the JOBS of the run it is part of (make test
// hands its job count down, so a test's children share the cores the run was given), else the
// processors this process may run on. Never more than those processors.
int DefaultJobs();

class LevelSession {
 public:
  explicit LevelSession(SessionOptions options);
  ~LevelSession();

  // Loads the level and plays the steps, then the settle time (and the finish wait).
  SessionResult Run();
  // Loads the level only (for tools that drive it themselves).
  bool Load(std::string& error);
  void PlaySteps(SessionResult& result);
  engine::Engine& Engine() { return *_engine; }
  bool SaveScreenshot(const std::string& path);
  // Opens the offscreen window now, so the following frames are drawn.
  bool EnableDrawing();
  // Taps the first active button whose object path contains the text, through the pointer: down
  // in one frame (played here), up in the next.
  bool TapButton(SessionResult& result, const std::string& nameContains);
  // Runs n more frames, observing.
  void Frames(SessionResult& result, int n);

 private:
  void Frame(SessionResult& result, float dt);
  void Frame(SessionResult& result) { Frame(result, _options.dt); }
  void Observe(SessionResult& result);
  void WatchMotion(SessionResult& result, float dt);
  void WatchRagdoll(SessionResult& result);

  SessionOptions _options;
  std::unique_ptr<engine::Engine> _engine;
  struct Drawing;
  std::unique_ptr<Drawing> _drawing;
  std::unique_ptr<MotionWatch> _motion;
  unsigned long long _motionCopied = 0;  // the figures' version last copied into the result
  bool _tearShotTaken = false;
};

}  // namespace tools
