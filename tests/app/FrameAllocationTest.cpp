// Steady frames allocate nothing: level 11 (two characters, four ropes) played headless from
// its solution, with the global operator new replaced by a counting one. Only the engine's
// Frame call is counted; the solution player's own bookkeeping between frames is not.
//
// With ROPEPOSE_ALLOC_TRACE=1 in the environment each counted allocation's call stack is
// printed, to find where a frame allocates.

#include <execinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "tools/LevelSession.h"
#include "session/SolutionPlayer.h"
#include "session/SolutionScript.h"

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
bool gCounting = false;
bool gTrace = false;  // set once the warm-up frames are over
bool gInTrace = false;
long long gAllocations = 0;

void Counted() {
  if (!gCounting) return;
  ++gAllocations;
  if (gTrace && !gInTrace) {
    gInTrace = true;
    void* frames[24];
    int n = backtrace(frames, 24);
    char sep[64];
    engine::Engine* e = engine::Engine::Current();
    int len = std::snprintf(sep, sizeof sep, "---- allocation in a counted frame %llu\n",
                            e ? e->GetTime().frameCount : 0ull);
    (void)!write(2, sep, static_cast<size_t>(len));
    backtrace_symbols_fd(frames, n, 2);
    gInTrace = false;
  }
}
}  // namespace

void* operator new(std::size_t n) {
  Counted();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  Counted();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  Counted();
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  Counted();
  return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

struct Level11 : ::testing::Test {
  session::SolutionScript script;
  std::unique_ptr<tools::LevelSession> session;
  std::unique_ptr<session::SolutionPlayer> player;

  void SetUp() override {
    engine::Log::SetStderrEnabled(false);
    std::string root = ROPEPOSE_SOURCE_DIR;
    std::string error;
    auto loaded = session::SolutionScript::Load(root + "/assets/scenes/level11.solution.json", error);
    ASSERT_TRUE(loaded) << error;
    script = *loaded;
    tools::SessionOptions o;
    o.buildList = root + "/assets/build.json";
    o.level = 11;
    o.dataDir = (fs::temp_directory_path() / ("ropepose-alloc-" + std::to_string(getpid()))).string();
    fs::remove_all(o.dataDir);
    session = std::make_unique<tools::LevelSession>(o);
    ASSERT_TRUE(session->Load(error)) << error;
    player = std::make_unique<session::SolutionPlayer>(script.steps);
  }
  void TearDown() override {
    gCounting = false;
    gTrace = false;
    session.reset();
  }

  // Plays one frame of the solution (then of the settled level); returns the allocations made
  // inside the frame and whether the frame saw a press or a release.
  long long Frame(bool& pointerEdge) {
    engine::Engine& e = session->Engine();
    if (!player->Done()) player->Tick(e, 1.0f / 60.0f);
    long long before = gAllocations;
    gCounting = true;
    e.Frame(1.0f / 60.0f);
    gCounting = false;
    pointerEdge = e.GetInput().GetMouseButtonDown() || e.GetInput().GetMouseButtonUp();
    return gAllocations - before;
  }
};

TEST_F(Level11, SteadyFramesAllocateNothing) {
  bool edge = false;
  for (int i = 0; i < 120; ++i) Frame(edge);
  gTrace = std::getenv("ROPEPOSE_ALLOC_TRACE") != nullptr;
  long long total = 0;
  int edges = 0;
  for (int i = 0; i < 600; ++i) {
    long long n = Frame(edge);
    if (edge) {
      ++edges;
      continue;  // press and release frames have their own test
    }
    total += n;
  }
  EXPECT_EQ(total, 0) << "heap allocations in 600 frames of level 11's solution";
}

TEST_F(Level11, PressAndReleaseFramesAllocateNothing) {
  bool edge = false;
  for (int i = 0; i < 120; ++i) Frame(edge);
  gTrace = std::getenv("ROPEPOSE_ALLOC_TRACE") != nullptr;
  int edges = 0;
  long long total = 0;
  while (!player->Done()) {
    long long n = Frame(edge);
    if (!edge) continue;
    ++edges;
    total += n;
  }
  EXPECT_GE(edges, 6) << "the solution presses and releases on every rope";
  EXPECT_EQ(total, 0) << "heap allocations in " << edges << " press and release frames";
}

}  // namespace
