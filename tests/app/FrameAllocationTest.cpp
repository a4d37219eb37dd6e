// Frames of a running level ask nothing of the heap: every level of the build list played headless
// through its solution (and a trap level through its losing script too, to its tear), then through
// its finish screen to the tap on its button. malloc, calloc, realloc, the aligned allocations and
// free are replaced by counting ones that hand over to the C library, so nothing allocates unseen:
// operator new, Bullet, SQLite, stb and SDL all come through here. Only the engine's Frame calls
// are counted, and only after a level's first 120 frames (its load, its first Start calls, the
// buffers that grow to their size in the first drag); the frame in which a scene load takes effect
// (the tap that leaves the finish screen) loads a level and is not a frame of play, and neither is
// the one frame in a player's life that stores the tutorial as seen in the settings store.
//
// With ROPEPOSE_ALLOC_TRACE=1 in the environment each counted allocation's call stack is printed,
// to find where a frame allocates.

#include <execinfo.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/platform/EventRecorder.h"
#include "engine/platform/Platform.h"
#include "game/flow/FinishLevelHandler.h"
#include "session/SolutionPlayer.h"
#include "session/SolutionScript.h"
#include "tools/LevelSession.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {
std::atomic<bool> gCounting{false};
// Only the game thread's allocations count: the settings store commits on a writer thread of its
// own, and what that thread allocates never holds up a frame.
std::atomic<pthread_t> gCountedThread{};
bool gTrace = false;
thread_local bool tInTrace = false;
std::atomic<long long> gAllocations{0};
std::atomic<long long> gFrees{0};

void Trace(const char* what) {
  if (!gTrace || tInTrace) return;
  tInTrace = true;  // backtrace may allocate the first time
  void* frames[24];
  int n = backtrace(frames, 24);
  char line[96];
  engine::Engine* e = engine::Engine::Current();
  int len = std::snprintf(line, sizeof line, "---- %s in a counted frame %llu\n", what, e ? e->GetTime().frameCount : 0ull);
  (void)!write(2, line, static_cast<size_t>(len));
  backtrace_symbols_fd(frames, n, 2);
  tInTrace = false;
}

void Allocated() {
  if (!gCounting.load(std::memory_order_relaxed) || tInTrace || !pthread_equal(pthread_self(), gCountedThread.load()))
    return;
  ++gAllocations;
  Trace("allocation");
}

void Freed(void* p) {
  if (p == nullptr || !gCounting.load(std::memory_order_relaxed) || tInTrace ||
      !pthread_equal(pthread_self(), gCountedThread.load()))
    return;
  ++gFrees;
  Trace("free");
}

bool PowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }
}  // namespace

extern "C" {
void* malloc(size_t size) {
  Allocated();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  Allocated();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
  Allocated();
  return __libc_realloc(p, size);
}
void free(void* p) {
  Freed(p);
  __libc_free(p);
}
void* memalign(size_t alignment, size_t size) {
  Allocated();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  Allocated();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (!PowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  Allocated();
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(size_t size) {
  Allocated();
  return __libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}
}

namespace {

namespace fs = std::filesystem;
constexpr int kWarmFrames = 120;
constexpr float kDt = 1.0f / 60.0f;

struct LevelCase {
  int level;
  std::string scene;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << "level " << c.level; }

std::vector<LevelCase> LevelsWithSolutions() {
  engine::SceneManager list;
  std::string error;
  std::vector<LevelCase> out;
  if (!list.LoadBuildList(std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json", error)) return out;
  for (int i = 1; i < list.SceneCountInBuildSettings(); ++i) {
    const std::string& scene = list.BuildList()[static_cast<size_t>(i)];
    if (fs::exists(session::SolutionScript::PathFor(scene))) out.push_back({i, scene});
  }
  return out;
}

// What the counted frames of one play asked of the heap, and where it first did: the frames of
// play (steady ones, presses and releases), and apart from them the level's end (the frame its
// win or tear is decided in and everything after: the closing sequence, the finish screen).
struct Tally {
  long long allocations = 0, frees = 0;
  long long endAllocations = 0, endFrees = 0;
  bool decided = false;
  int frames = 0, pointerFrames = 0, loadFrames = 0, storeFrames = 0;
  std::string first;  // the first frame that allocated or freed, described
};

class Play {
 public:
  Play(int level, std::vector<session::SolutionStep> steps, const std::string& tag) : _player(std::move(steps)) {
    tools::SessionOptions o;
    o.buildList = std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json";
    o.level = level;
    o.dataDir = (fs::temp_directory_path() / ("ropepose-alloc-" + std::to_string(getpid()) + "-" + tag)).string();
    fs::remove_all(o.dataDir);
    _dataDir = o.dataDir;
    _session = std::make_unique<tools::LevelSession>(o);
    std::string error;
    _loaded = _session->Load(error);
    _error = error;
  }
  ~Play() {
    gCounting = false;
    _session.reset();
    fs::remove_all(_dataDir);
  }
  bool Loaded() const { return _loaded; }
  const std::string& Error() const { return _error; }
  engine::Engine& Engine() { return _session->Engine(); }
  session::SolutionPlayer& Player() { return _player; }

  // One engine frame; counted once the warm-up is over.
  void Frame(Tally& t, const char* part) {
    engine::Engine& e = Engine();
    engine::Scene* sceneBefore = e.Scenes().GetActiveScene();
    // The frames after a scene load are the next level's first ones: its own warm-up.
    const bool counted = ++_frames > kWarmFrames && t.loadFrames == 0;
    _tutorial = e.GetSettings().GetInt("Tutorial", 0);
    const long long a0 = gAllocations, f0 = gFrees;
    gCountedThread = pthread_self();
    gCounting = counted;
    e.Frame(kDt);
    gCounting = false;
    if (!counted) return;
    (void)sceneBefore;
    const long long a = gAllocations - a0, f = gFrees - f0;
    // The frame that stores the tutorial as seen (once per player) writes the settings store.
    const int tutorial = e.GetSettings().GetInt("Tutorial", 0);
    const bool stored = tutorial != _tutorial;
    _tutorial = tutorial;
    const engine::Input& in = e.GetInput();
    const bool pointer = in.GetMouseButtonDown() || in.GetMouseButtonUp();
    if (e.Scenes().GetActiveScene() != sceneBefore) {
      ++t.loadFrames;  // a scene load took effect: a frame of loading, not of play
      return;
    }
    if (stored) {
      ++t.storeFrames;
      return;
    }
    if (!t.decided) {
      engine::Scene* scene = e.Scenes().GetActiveScene();
      auto* finish = scene ? scene->ComponentsOfKind<game::flow::FinishLevelHandler>().First() : nullptr;
      t.decided = finish != nullptr && finish->WasCalled();
    }
    if (t.decided) {
      t.endAllocations += a;
      t.endFrees += f;
      return;
    }
    ++t.frames;
    if (pointer) ++t.pointerFrames;
    t.allocations += a;
    t.frees += f;
    if ((a != 0 || f != 0) && t.first.empty())
      t.first = "frame " + std::to_string(_frames) + " (" + part + (pointer ? ", a press or release" : "") + ", step " +
                std::to_string(_player.StepIndex()) + "): " + std::to_string(a) + " allocations, " + std::to_string(f) +
                " frees";
  }

  // The steps play (their first 120 frames are the warm-up) and the level settles.
  void PlaySteps(Tally& t) {
    while (!_player.Done()) {
      _player.Tick(Engine(), kDt);
      Frame(t, "the script");
    }
    for (int i = 0; i < 90; ++i) Frame(t, "settling");
  }

  // Waits for the finish screen whose path holds `screen` and taps its button; false without one.
  bool TapFinishButton(Tally& t, const std::string& screen) {
    glm::vec2 at;
    for (int i = 0; i < 600; ++i) {
      if (session::PressButton(Engine(), screen, at)) {
        Frame(t, "the finish screen's press");
        Engine().GetInput().QueueRelease(at);
        Frame(t, "the finish screen's release");
        for (int k = 0; k < 3; ++k) Frame(t, "after the finish screen");
        return true;
      }
      Frame(t, "the finish screen");
    }
    return false;
  }

 private:
  session::SolutionPlayer _player;
  std::unique_ptr<tools::LevelSession> _session;
  std::string _dataDir;
  bool _loaded = false;
  std::string _error;
  int _frames = 0;
  int _tutorial = 0;
};

class LevelFrames : public ::testing::TestWithParam<LevelCase> {
 protected:
  void SetUp() override {
    engine::Log::SetStderrEnabled(false);
    gTrace = std::getenv("ROPEPOSE_ALLOC_TRACE") != nullptr;
    std::string error;
    auto loaded = session::SolutionScript::Load(session::SolutionScript::PathFor(GetParam().scene), error);
    ASSERT_TRUE(loaded) << error;
    script = *loaded;
  }
  void TearDown() override { gTrace = false; }

  session::SolutionScript script;
};

// The solution's drags, holds and win, the success screen and the tap on its next button.
TEST_P(LevelFrames, TheSolutionAndTheSuccessScreenAllocateNothing) {
  Play play(GetParam().level, script.steps, "win");
  ASSERT_TRUE(play.Loaded()) << play.Error();
  Tally t;
  play.PlaySteps(t);
  EXPECT_TRUE(play.TapFinishButton(t, "Success/")) << "the solution wins and the success screen shows";
  std::printf("level %d solution: %d frames of play counted (%d of a press or release), %lld allocations, %lld frees; "
              "the win and the success screen: %lld allocations, %lld frees\n",
              GetParam().level, t.frames, t.pointerFrames, t.allocations, t.frees, t.endAllocations, t.endFrees);
  EXPECT_TRUE(t.decided) << "the solution wins";
  EXPECT_GT(t.frames, 0) << "the solution plays past its first 120 frames";
  EXPECT_EQ(t.allocations, 0) << "first at " << t.first;
  EXPECT_EQ(t.frees, 0) << "first at " << t.first;
}

// A trap level's losing script, its tear, the fail screen and the tap on its button.
TEST_P(LevelFrames, TheLosingScriptAndTheFailScreenAllocateNothing) {
  if (script.lose.empty()) GTEST_SKIP() << "no losing script";
  Play play(GetParam().level, script.lose, "lose");
  ASSERT_TRUE(play.Loaded()) << play.Error();
  Tally t;
  play.PlaySteps(t);
  EXPECT_TRUE(play.TapFinishButton(t, "Fail/")) << "the losing script tears a limb and the fail screen shows";
  std::printf("level %d losing script: %d frames of play counted (%d of a press or release), %lld allocations, %lld "
              "frees; the tear and the fail screen: %lld allocations, %lld frees\n",
              GetParam().level, t.frames, t.pointerFrames, t.allocations, t.frees, t.endAllocations, t.endFrees);
  EXPECT_TRUE(t.decided) << "the losing script loses";
  EXPECT_EQ(t.allocations, 0) << "first at " << t.first;
  EXPECT_EQ(t.frees, 0) << "first at " << t.first;
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, LevelFrames, ::testing::ValuesIn(LevelsWithSolutions()),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return "level" + std::to_string(info.param.level); });

// A level's start, win and loss are reported in a frame of play: recording them asks nothing of
// the heap once the log has been written to (its file opened, the writer started).
TEST(AllocationCounting, AnalyticsReportsAskNothingOfTheHeap) {
  const fs::path dir = fs::temp_directory_path() / ("ropepose-alloc-" + std::to_string(getpid()) + "-analytics");
  fs::remove_all(dir);
  {
    engine::Engine e(engine::EngineConfig{dir.string()});
    engine::platform::Platform::Reset();
    auto& analytics = engine::platform::Platform::Analytics();
    analytics.Initialize();
    engine::platform::EventRecorder::Flush();
    const std::string level = "0007", hint = "hint";
    gCountedThread = pthread_self();
    const long long a0 = gAllocations, f0 = gFrees;
    for (int i = 0; i < 30; ++i) {  // more than once round the writer's queue
      gCounting = true;
      analytics.ProgressionEvent(engine::platform::ProgressionStatus::Start, level);
      analytics.ProgressionEvent(engine::platform::ProgressionStatus::Complete, level);
      analytics.DesignEvent(hint);
      gCounting = false;
      engine::platform::EventRecorder::Flush();
    }
    EXPECT_EQ(gAllocations - a0, 0);
    EXPECT_EQ(gFrees - f0, 0);
    EXPECT_EQ(engine::platform::EventRecorder::ReadAll("analytics.jsonl").size(), 91u);
    engine::platform::Platform::Reset();
  }
  fs::remove_all(dir);
}

// The counting functions themselves: every kind of allocation is seen, and memory they hand out
// is usable and aligned as asked.
TEST(AllocationCounting, SeesEveryKind) {
  struct Case {
    const char* name;
    void* (*allocate)();
  };
  const Case cases[] = {
      {"malloc", [] { return std::malloc(40); }},
      {"calloc", [] { return std::calloc(5, 8); }},
      {"realloc", [] { return std::realloc(nullptr, 40); }},
      {"aligned_alloc", [] { return std::aligned_alloc(64, 128); }},
      {"posix_memalign",
       [] {
         void* p = nullptr;
         return posix_memalign(&p, 64, 128) == 0 ? p : nullptr;
       }},
      {"operator new", [] { return static_cast<void*>(new char[40]); }},
  };
  gCountedThread = pthread_self();
  for (const Case& c : cases) {
    const long long a0 = gAllocations, f0 = gFrees;
    gCounting = true;
    void* p = c.allocate();
    gCounting = false;
    ASSERT_NE(p, nullptr) << c.name;
    std::memset(p, 1, 40);
    EXPECT_EQ(gAllocations - a0, 1) << c.name;
    if (std::string(c.name) != "malloc" && std::string(c.name) != "calloc" && std::string(c.name) != "realloc" &&
        std::string(c.name) != "operator new")
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << c.name;
    gCounting = true;
    if (std::string(c.name) == "operator new") delete[] static_cast<char*>(p);
    else std::free(p);
    gCounting = false;
    EXPECT_EQ(gFrees - f0, 1) << c.name;
  }
}

}  // namespace
