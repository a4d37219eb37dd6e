#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace engine;

namespace {

// A host whose tasks record the frame numbers at which they pass each point.
class Host : public Component {
 public:
  explicit Host(std::vector<std::string>& sink) : marks(sink) {}
  std::vector<std::string>& marks;  // owned by the test, outlives the host
  void Mark(const std::string& m) { marks.push_back(m + "@" + std::to_string(Time::Get().frameCount)); }
};

struct TaskFixture : ::testing::Test {
  std::vector<std::string> marks;
  Engine engine;
  Host* host = nullptr;
  TaskFixture() {
    engine.Scenes().CreateScene("t");
    host = SceneObject::Create("Host")->AddComponent<Host>(marks);
  }
  void Frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) engine.Frame(dt);
  }
};

Task WaitThenMark(Host* h, double seconds) {
  h->Mark("begin");
  co_await WaitSeconds(seconds);
  h->Mark("end");
}

Task Loop(Host* h) {
  for (;;) {
    h->Mark("tick");
    co_await NextFrame();
  }
}

}  // namespace

TEST_F(TaskFixture, StartsEagerlyUpToItsFirstWait) {
  Frames(1);  // frame 1
  host->StartTask(WaitThenMark(host, 0.0));
  EXPECT_EQ(host->marks, (std::vector<std::string>{"begin@1"}));
}

TEST_F(TaskFixture, SecondsWaitsEndInTheFirstFrameByWhichTheTimeHasPassed) {
  struct Case {
    double seconds;
    float dt;
    unsigned long long endFrame;
  };
  // Started during frame 1; each later frame adds dt of scaled time.
  for (Case c : {Case{0.0, 0.1f, 2}, Case{0.1, 0.1f, 2}, Case{0.25, 0.1f, 4}, Case{0.3, 0.1f, 4}, Case{1.0, 0.25f, 5}}) {
    std::vector<std::string> caseMarks;
    Engine e;
    e.Scenes().CreateScene("t");
    auto* h = SceneObject::Create("H")->AddComponent<Host>(caseMarks);
    e.Frame(c.dt);
    h->StartTask(WaitThenMark(h, c.seconds));
    for (int i = 0; i < 10; ++i) e.Frame(c.dt);
    ASSERT_EQ(h->marks.size(), 2u) << c.seconds;
    EXPECT_EQ(h->marks[1], "end@" + std::to_string(c.endFrame)) << "wait " << c.seconds << " at dt " << c.dt;
  }
}

TEST_F(TaskFixture, NoWaitEndsWhileTimeStandsStill) {
  Frames(1);
  host->StartTask(WaitThenMark(host, 0.0));
  engine.GetTime().timeScale = 0.0f;
  Frames(5);
  EXPECT_EQ(host->marks.size(), 1u);
  engine.GetTime().timeScale = 1.0f;
  Frames(1);  // frame 7
  EXPECT_EQ(host->marks.back(), "end@7");
}

TEST_F(TaskFixture, StopsWhenHostDeactivatedOrDestroyedOrStopped) {
  Frames(1);
  TaskHandle h = host->StartTask(Loop(host));
  Frames(2);
  EXPECT_EQ(host->marks, (std::vector<std::string>{"tick@1", "tick@2", "tick@3"}));
  host->GetSceneObject().SetActive(false);
  EXPECT_FALSE(h.IsRunning());
  host->GetSceneObject().SetActive(true);
  Frames(2);
  EXPECT_EQ(host->marks.size(), 3u);  // a stopped task stays stopped

  TaskHandle again = host->StartTask(Loop(host));
  again.Stop();
  again.Stop();  // twice is harmless
  Frames(1);
  EXPECT_EQ(host->marks.size(), 4u);  // only the eager first tick

  host->StartTask(Loop(host));
  size_t before = marks.size();
  engine.Destroy(&host->GetSceneObject());
  Frames(3);
  EXPECT_EQ(marks.size(), before);
  EXPECT_EQ(engine.Tasks().Count(), 0u);
}

TEST_F(TaskFixture, FailingTaskIsLoggedWithTraceAndEnds) {
  LogCapture capture;
  auto failing = [](Host* h) -> Task {
    h->Mark("before");
    co_await NextFrame();
    throw Error("rope snapped in task");
  };
  Frames(1);
  TaskHandle t = host->StartTask(failing(host));
  EXPECT_NO_THROW(Frames(2));
  EXPECT_FALSE(t.IsRunning());
  ASSERT_TRUE(capture.Contains(LogLevel::Error, "rope snapped in task"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "  at "));  // stack trace lines
}

TEST_F(TaskFixture, AwaitingATaskResumesInTheFrameItEnds) {
  auto parent = [](Host* h) -> Task {
    h->Mark("parent");
    co_await WaitThenMark(h, 0.15);
    h->Mark("after");
  };
  Frames(1);
  TaskHandle p = host->StartTask(parent(host));
  Frames(4);
  EXPECT_EQ(host->marks, (std::vector<std::string>{"parent@1", "begin@1", "end@3", "after@3"}));
  EXPECT_FALSE(p.IsRunning());
}

TEST_F(TaskFixture, StoppingAParentStopsTheTaskItAwaits) {
  auto parent = [](Host* h) -> Task {
    co_await Loop(h);
    h->Mark("never");
  };
  Frames(1);
  TaskHandle p = host->StartTask(parent(host));
  Frames(1);
  p.Stop();
  size_t n = host->marks.size();
  Frames(3);
  EXPECT_EQ(host->marks.size(), n);
}

TEST_F(TaskFixture, TaskMayStopItselfOrDestroyItsHost) {
  TaskHandle self;
  auto stopper = [&self](Host* h) -> Task {
    co_await NextFrame();
    self.Stop();
    h->Mark("after stop");  // still runs to the next suspension
    co_await NextFrame();
    h->Mark("never");
  };
  Frames(1);
  self = host->StartTask(stopper(host));
  Frames(3);
  EXPECT_EQ(host->marks, (std::vector<std::string>{"after stop@2"}));

  auto destroyer = [](Host* h) -> Task {
    co_await NextFrame();
    Destroy(&h->GetSceneObject());
    co_await NextFrame();
    h->Mark("never");
  };
  host->StartTask(destroyer(host));
  EXPECT_NO_FATAL_FAILURE(Frames(3));
  EXPECT_EQ(engine.Scenes().GetActiveScene()->Roots().size(), 0u);
  EXPECT_EQ(marks, (std::vector<std::string>{"after stop@2"}));
}

namespace {

// Marks its name each time it resumes, waiting frames, or seconds when `seconds` is set.
Task Named(Host* h, std::string name, double seconds = -1.0) {
  for (;;) {
    h->Mark(name);
    if (seconds >= 0.0)
      co_await WaitSeconds(seconds);
    else
      co_await NextFrame();
  }
}

// Records when the coroutine frame holding it is freed.
struct FreedAt {
  Host* h;
  std::string name;
  ~FreedAt() { h->Mark(name + " freed"); }
};

}  // namespace

TEST_F(TaskFixture, TasksResumeInStartOrderWhateverTheyWaitedFor) {
  // a waits frames; b waits seconds, so it joins the frame's walk only now and then; c is started
  // by a from inside the walk, d between frames; all resume in the order they were started.
  auto starter = [](Host* h) -> Task {
    h->Mark("a");
    co_await NextFrame();
    h->Mark("a");
    h->StartTask(Named(h, "c"));
    for (;;) {
      co_await NextFrame();
      h->Mark("a");
    }
  };
  Frames(1);  // frame 1
  host->StartTask(starter(host));
  host->StartTask(Named(host, "b", 0.15));
  Frames(1);  // frame 2
  host->StartTask(Named(host, "d"));
  Frames(3);  // frames 3 to 5
  EXPECT_EQ(host->marks, (std::vector<std::string>{"a@1", "b@1", "a@2", "c@2", "d@2", "a@3", "b@3", "c@3", "d@3",
                                                   "a@4", "c@4", "d@4", "a@5", "b@5", "c@5", "d@5"}));
}

TEST_F(TaskFixture, ATaskStoppedByAnotherNeverResumesAndIsFreedAtOnce) {
  // The stopper runs between its two victims, so one has already resumed this frame and the
  // other has not.
  auto victim = [](Host* h, std::string name) -> Task {
    FreedAt guard{h, name};
    for (;;) {
      h->Mark(name);
      co_await NextFrame();
    }
  };
  TaskHandle before, after;
  auto stopper = [&](Host* h) -> Task {
    co_await NextFrame();
    before.Stop();
    after.Stop();
    h->Mark("stopped both");
  };
  Frames(1);  // frame 1
  before = host->StartTask(victim(host, "before"));
  host->StartTask(stopper(host));
  after = host->StartTask(victim(host, "after"));
  Frames(3);
  EXPECT_EQ(host->marks, (std::vector<std::string>{"before@1", "after@1", "before@2", "before freed@2",
                                                   "after freed@2", "stopped both@2"}));
  EXPECT_FALSE(before.IsRunning());
  EXPECT_FALSE(after.IsRunning());
  EXPECT_EQ(engine.Tasks().Count(), 0u);
}

TEST_F(TaskFixture, AParentResumedByItsChildsEndKeepsItsTurn) {
  auto parent = [](Host* h) -> Task {
    co_await WaitThenMark(h, 0.05);  // the child ends in frame 2
    for (;;) {
      h->Mark("parent");
      co_await NextFrame();
    }
  };
  Frames(1);  // frame 1
  host->StartTask(parent(host));
  host->StartTask(Named(host, "later"));
  Frames(2);  // frames 2 and 3
  EXPECT_EQ(host->marks, (std::vector<std::string>{"begin@1", "later@1", "end@2", "parent@2", "later@2", "parent@3",
                                                   "later@3"}));
}

namespace {

Task EachFixedStep(Host* h, int& steps, bool& inStep) {
  for (;;) {
    co_await NextFixedStep();
    ++steps;
    inStep = inStep && Time::Get().inFixedStep && Time::Get().deltaTime == Time::Get().fixedDeltaTime;
  }
}

}  // namespace

TEST_F(TaskFixture, AFixedStepTaskResumesOncePerFixedStepWhateverTheFrameRate) {
  struct Case {
    float dt;
    const char* what;
  };
  // One second of game time at 0.02 s steps is 50 steps, in frames that hold several, one or none.
  const Case cases[] = {{0.05f, "20 fps"}, {1.0f / 144.0f, "144 fps"}, {1.0f / 3.0f, "3 fps, the slowest frame"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e;
    e.Scenes().CreateScene("t");
    std::vector<std::string> sink;
    Host* h = SceneObject::Create("Host")->AddComponent<Host>(sink);
    int steps = 0;
    bool inStep = true;
    h->StartTask(EachFixedStep(h, steps, inStep));
    const double fixedBefore = e.GetTime().fixedTime;
    const int frames = static_cast<int>(std::lround(1.0 / c.dt));
    for (int i = 0; i < frames; ++i) e.Frame(c.dt);
    const double stepsRun = std::round((e.GetTime().fixedTime - fixedBefore) / e.GetTime().fixedDeltaTime);
    EXPECT_EQ(steps, static_cast<int>(stepsRun));
    EXPECT_NEAR(steps, 50, 1);
    EXPECT_TRUE(inStep) << "resumed inside a fixed step, with the fixed step as its time";
    Time::SetTimeScale(0.0f);
    const int before = steps;
    for (int i = 0; i < 10; ++i) e.Frame(c.dt);
    EXPECT_EQ(steps, before) << "no fixed step while time stands still";
  }
}

TEST_F(TaskFixture, AFixedStepTaskRunsAfterTheStepsSystemsAndItsFrameWaitEndsInTheSameFrame) {
  engine.AddSystem(Phase::FixedStep, 0, "test.system", [this] { host->Mark("system"); });
  host->StartTask([](Host* h) -> Task {
    co_await NextFixedStep();
    h->Mark("step");
    co_await NextFrame();
    h->Mark("frame");
  }(host));
  Frames(1, 0.02f);  // frame 1: one fixed step, then the frame's walk
  EXPECT_EQ(marks, (std::vector<std::string>{"system@1", "step@1", "frame@1"}));
}

TEST_F(TaskFixture, AFixedStepTaskStoppedByAnotherInTheSameStepNeverResumes) {
  int resumed = 0;
  TaskHandle second;
  auto* other = SceneObject::Create("Other")->AddComponent<Host>(marks);
  // The first stops the second, later in the same step's walk; then the second's host goes too.
  host->StartTask([](TaskHandle& victim) -> Task {
    co_await NextFixedStep();
    victim.Stop();
  }(second));
  second = other->StartTask([](int& n) -> Task {
    for (;;) {
      co_await NextFixedStep();
      ++n;
    }
  }(resumed));
  Frames(3, 0.02f);
  EXPECT_EQ(resumed, 0);
  EXPECT_FALSE(second.IsRunning());
  int third = 0;
  other->StartTask([](int& n) -> Task {
    for (;;) {
      co_await NextFixedStep();
      ++n;
    }
  }(third));
  Frames(1, 0.02f);
  EXPECT_EQ(third, 1);
  Destroy(&other->GetSceneObject());
  Frames(3, 0.02f);
  EXPECT_EQ(third, 1) << "a task of a destroyed host resumes no more";
}
