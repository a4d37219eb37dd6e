#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "tests/engine/core/Recorder.h"

using namespace engine;
using engine::test::CallLog;
using engine::test::Recorder;

namespace {

// Records when the frame-step systems run, beside the component calls.
void InstallMarkers(Engine& e, CallLog& log) {
  e.AddSystem(Phase::FixedStep, 100, "rope", [&] { log.calls.push_back("rope"); });
  e.AddSystem(Phase::FixedStep, 200, "physics", [&] { log.calls.push_back("physics"); });
  e.AddSystem(Phase::AfterTasks, 0, "tweens", [&] { log.calls.push_back("tweens"); });
  e.AddSystem(Phase::AfterLateUpdate, 0, "ik", [&] { log.calls.push_back("ik"); });
  e.AddSystem(Phase::Render, 0, "render", [&] { log.calls.push_back("render"); });
}

class TaskRecorder : public Component {
 public:
  explicit TaskRecorder(CallLog& log) : _log(log) {}
  void Start() override { StartTask(Run()); }

 private:
  Task Run() {
    for (;;) {
      co_await NextFrame();
      _log.calls.push_back("task");
    }
  }
  CallLog& _log;
};

}  // namespace

TEST(FrameLoop, RunsEveryStepInDocumentedOrder) {
  CallLog log;  // outlives the engine, whose teardown still calls hooks
  Engine engine;
  engine.Scenes().CreateScene("t");
  auto* a = SceneObject::Create("A");
  a->AddComponent<Recorder>(log, "a", true);
  auto* b = SceneObject::Create("B");
  b->AddComponent<Recorder>(log, "b", true);
  b->AddComponent<TaskRecorder>(log);
  InstallMarkers(engine, log);

  EXPECT_EQ(log.calls, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  log.calls.clear();

  // First frame of 0.02 s: one fixed step before the first-frame calls, so no FixedUpdate yet.
  engine.Frame(0.02f);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"rope", "physics", "a.Start", "b.Start", "a.Update", "b.Update",
                                                 "tweens", "a.LateUpdate", "b.LateUpdate", "ik", "render"}));
  log.calls.clear();

  // Second frame of 0.04 s: two fixed steps, then the task waiting since the first frame resumes.
  engine.Frame(0.04f);
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{"a.FixedUpdate", "b.FixedUpdate", "rope", "physics", "a.FixedUpdate",
                                      "b.FixedUpdate", "rope", "physics", "a.Update", "b.Update", "task", "tweens",
                                      "a.LateUpdate", "b.LateUpdate", "ik", "render"}));
}

TEST(FrameLoop, DestructionHooksRunAtEndOfFrame) {
  CallLog log;  // outlives the engine, whose teardown still calls hooks
  Engine engine;
  engine.Scenes().CreateScene("t");
  auto* a = SceneObject::Create("A");
  auto* ra = a->AddComponent<Recorder>(log, "a");
  auto* child = SceneObject::Create("Child", &a->GetTransform());
  child->AddComponent<Recorder>(log, "child");
  engine.Frame(0.01f);
  log.calls.clear();

  Ref<Recorder> ref(ra);
  Ref<SceneObject> childRef(child);
  engine.Destroy(a);
  // Marked at once: references read as none, no more updates...
  EXPECT_FALSE(ref);
  EXPECT_FALSE(childRef);
  EXPECT_TRUE(log.calls.empty());
  engine.Frame(0.01f);
  // ...and the hooks run at step 8, parent first.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a.OnDisable", "a.OnDestroy", "child.OnDisable", "child.OnDestroy"}));
  EXPECT_EQ(engine.Scenes().GetActiveScene()->Roots().size(), 0u);
}

TEST(FrameLoop, ComponentDestroyedAloneLeavesItsObject) {
  CallLog log;  // outlives the engine, whose teardown still calls hooks
  Engine engine;
  engine.Scenes().CreateScene("t");
  auto* a = SceneObject::Create("A");
  auto* first = a->AddComponent<Recorder>(log, "first");
  a->AddComponent<Recorder>(log, "second");
  engine.Frame(0.01f);
  log.calls.clear();
  engine.Destroy(first);
  EXPECT_EQ(a->GetComponent<Recorder>(), a->GetComponents<Recorder>().at(0));
  EXPECT_EQ(a->GetComponents<Recorder>().size(), 1u);
  engine.Frame(0.01f);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"second.Update", "second.LateUpdate", "first.OnDisable", "first.OnDestroy"}));
  EXPECT_EQ(a->Components().size(), 1u);
}

TEST(FrameLoop, InactiveObjectWakesAtFirstActivation) {
  CallLog log;  // outlives the engine, whose teardown still calls hooks
  Engine engine;
  engine.Scenes().CreateScene("t");
  auto* a = SceneObject::Create("A");
  a->SetActive(false);
  a->AddComponent<Recorder>(log, "a");
  engine.Frame(0.01f);
  EXPECT_TRUE(log.calls.empty());
  a->SetActive(true);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  engine.Frame(0.01f);
  a->SetActive(false);
  a->SetActive(true);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate",
                                                 "a.OnDisable", "a.OnEnable"}));
}

TEST(FrameLoop, DisabledComponentGetsNoUpdates) {
  CallLog log;  // outlives the engine, whose teardown still calls hooks
  Engine engine;
  engine.Scenes().CreateScene("t");
  auto* r = SceneObject::Create("A")->AddComponent<Recorder>(log, "a");
  r->SetEnabled(false);
  engine.Frame(0.01f);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.OnDisable"}));
}

TEST(FrameLoop, TimeScaleScalesFrameAndFixedSteps) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  int fixedSteps = 0;
  engine.AddSystem(Phase::FixedStep, 0, "count", [&] { ++fixedSteps; });
  engine.GetTime().timeScale = 0.5f;
  for (int i = 0; i < 10; ++i) engine.Frame(0.04f);
  EXPECT_NEAR(engine.GetTime().time, 0.2, 1e-6);
  EXPECT_NEAR(engine.GetTime().unscaledTime, 0.4, 1e-6);
  EXPECT_EQ(fixedSteps, 10);
  EXPECT_EQ(engine.GetTime().frameCount, 10u);
}

// A game stepping at its frame rate gets exactly one step in every frame, never a frame without
// one followed by a catch-up; an unusable step length keeps the engine's own.
TEST(FrameLoop, FixedStepFromConfigRunsOncePerMatchingFrame) {
  struct Case {
    float configured;
    float expectedStep;
  };
  const Case cases[] = {
      {1.0f / 60.0f, 1.0f / 60.0f},
      {0.0f, Time::kFixedDeltaTime},
      {-0.01f, Time::kFixedDeltaTime},
      {std::numeric_limits<float>::quiet_NaN(), Time::kFixedDeltaTime},
  };
  for (const Case& c : cases) {
    EngineConfig config;
    config.fixedDeltaTime = c.configured;
    Engine engine(config);
    engine.Scenes().CreateScene("t");
    EXPECT_EQ(engine.GetTime().fixedDeltaTime, c.expectedStep) << c.configured;
    int stepsThisFrame = 0;
    engine.AddSystem(Phase::FixedStep, 0, "count", [&] { ++stepsThisFrame; });
    if (c.expectedStep != 1.0f / 60.0f) continue;
    for (int frame = 0; frame < 600; ++frame) {
      stepsThisFrame = 0;
      engine.Frame(1.0f / 60.0f);
      ASSERT_EQ(stepsThisFrame, 1) << "frame " << frame;
    }
    EXPECT_NEAR(engine.GetTime().fixedTime, 10.0, 1e-3);
  }
}

namespace {
class Loader {
 public:
  static bool Build(Scene& scene, const std::string& path, std::string& error) {
    if (path == "bad.json") {
      error = "bad.json: /objects: broken";
      return false;
    }
    auto obj = std::make_unique<SceneObject>("From " + path);
    scene.AddRoot(std::move(obj));
    return true;
  }
};
}  // namespace

TEST(SceneManager, LoadTakesEffectAfterTheFrame) {
  CallLog log;
  Engine engine;
  engine.Scenes().SetLoader(&Loader::Build);
  engine.Scenes().SetBuildList({"boot.json", "level1.json", "bad.json"});
  engine.Scenes().LoadScene(0);
  ASSERT_TRUE(engine.LoadPendingScene());
  Scene* boot = engine.Scenes().GetActiveScene();
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(boot->BuildIndex(), 0);
  EXPECT_EQ(boot->Roots().at(0)->Name(), "From boot.json");

  Ref<SceneObject> old(boot->Roots().at(0).get());
  old->AddComponent<Recorder>(log, "old");
  log.calls.clear();
  engine.Scenes().LoadScene(1);
  EXPECT_EQ(engine.Scenes().GetActiveScene(), boot);  // not yet
  engine.Frame(0.01f);
  // The old scene had its full frame, then was torn down, then the new one came in.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"old.Start", "old.Update", "old.LateUpdate", "old.OnDisable", "old.OnDestroy"}));
  EXPECT_FALSE(old);
  EXPECT_EQ(engine.Scenes().GetActiveScene()->BuildIndex(), 1);
  EXPECT_EQ(engine.Scenes().LoadedScenes().size(), 1u);

  // A scene that fails to load leaves the current one running and says why.
  LogCapture capture;
  engine.Scenes().LoadScene(2);
  engine.Frame(0.01f);
  EXPECT_EQ(engine.Scenes().GetActiveScene()->BuildIndex(), 1);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "bad.json: /objects: broken"));
  engine.Scenes().LoadScene(7);
  engine.Frame(0.01f);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "build index 7 is outside the build list"));
}

TEST(FrameLoop, AFailingHookIsLoggedAndTheFrameGoesOn) {
  struct Thrower : Component {
    void Update() override { throw Error("winch jammed"); }
  };
  CallLog log;
  Engine engine;
  engine.Scenes().CreateScene("t");
  SceneObject::Create("Bad")->AddComponent<Thrower>();
  SceneObject::Create("Good")->AddComponent<Recorder>(log, "good");
  LogCapture capture;
  EXPECT_NO_THROW(engine.Frame(0.01f));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "Update of Component on 'Bad': winch jammed"));
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "  at "));
  EXPECT_NE(std::find(log.calls.begin(), log.calls.end(), "good.Update"), log.calls.end());
}
