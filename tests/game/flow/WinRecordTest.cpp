// A won level's reward and its count reach the store together: quitting on the success screen,
// a process killed at any moment of a win, or a disk that refuses writes never pays a win twice,
// loses it, or stops the game. Each game here is a process of its own on a kept data folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/data/SceneFile.h"
#include "engine/platform/EventRecorder.h"
#include "engine/platform/Platform.h"
#include "game/flow/FinishLevelHandler.h"
#include "game/flow/FinishView.h"
#include "game/flow/FirstScene.h"
#include "game/flow/RegisterKinds.h"
#include "game/flow/SceneProgression.h"
#include "game/framework/MonoDI.h"
#include "game/framework/SignalBus.h"
#include "game/framework/WaitSystem.h"
#include "game/services/AnalyticsHandler.h"
#include "game/services/AnalyticsSdkProvider.h"
#include "game/services/MoneySystem.h"
#include "tests/engine/core/FailingFolder.h"
#include "tests/engine/platform/TempDataDir.h"

namespace {

using Lines = std::vector<std::string>;

// A game of a boot scene and `levels` levels, each with the finish flow and a success screen
// whose button moves on, as the game's own screens do.
class Game {
 public:
  Game(const std::string& dataDir, int levels, float delayOnWin = 2.0f) : engine(engine::EngineConfig{dataDir}) {
    engine::platform::Platform::Reset();
    game::services::AnalyticsSdkProvider::ResetRun();
    std::vector<std::string> list{"boot"};
    for (int i = 1; i <= levels; ++i) list.push_back("level" + std::to_string(i));
    engine.Scenes().SetBuildList(list);
    engine.Scenes().SetLoader([delayOnWin](engine::Scene& scene, const std::string& path, std::string& error) {
      auto* system = engine::SceneObject::Create("System", nullptr, &scene);
      system->AddComponent<game::framework::MonoDI>();
      system->AddComponent<game::framework::WaitSystem>();
      system->AddComponent<game::services::AnalyticsHandler>();
      system->AddComponent<game::services::MoneySystem>();
      system->AddComponent<game::flow::SceneProgression>();
      if (path == "boot") {
        engine::SceneObject::Create("Boot", nullptr, &scene)->AddComponent<game::flow::FirstScene>();
        return true;
      }
      auto* root = engine::SceneObject::Create("Screens", nullptr, &scene);
      return engine::data::InstantiateText(R"({"id": "finish", "name": "Finish", "components": [{"kind":
          "FinishLevelHandler", "_success": {"$ref": "success"}, "_delayOnWin": )" + std::to_string(delayOnWin) + R"(}],
          "children": [{"id": "success", "name": "Success", "components": [{"kind": "FinishView",
            "_view": {"$ref": "success/View"}, "_onPress": [{"Target": {"$ref": "finish"}, "Method": "OnPressNext"}]}],
            "children": [{"name": "View"}]}]})",
                                           &root->GetTransform(), &error) != nullptr;
    });
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.Frame(1.0f / 60);
  }
  // Starts the program: the boot scene hands over to the level reached.
  void Launch() {
    engine.Scenes().LoadScene(0);
    engine.LoadPendingScene();
    for (int i = 0; i < 10 && Active() == 0; ++i) Step();
    Step();
  }
  int Active() { return engine.Scenes().GetActiveScene()->BuildIndex(); }
  game::flow::FinishView* Success() {
    return engine.Scenes().GetActiveScene()->FindFirst<game::flow::FinishView>(true);
  }
  // Wins the level and waits for the success screen, which waits for the store's writer thread
  // to sync the win (or to find it can't): frames go on in real time meanwhile.
  bool Win() {
    game::framework::MonoDI::Instance()->Bus().Fire(game::framework::FinishSignal{true, 22, true});
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; i < 600 || std::chrono::steady_clock::now() < until; ++i) {
      Step();
      if (Success()->IsShown()) return true;
      if (i >= 600) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The success screen's button, then the next level's start-up.
  void Next() {
    Success()->OnCollect();
    Step(2);
  }
  int Stored(const char* key, int absent = -1) { return engine.GetSettings().GetInt(key, absent); }
  Lines Analytics() {
    Lines out;
    for (auto& line : engine::platform::EventRecorder::ReadAll("analytics.jsonl"))
      if (line["call"] == "progression")
        out.push_back(line["status"].get<std::string>() + " " + line["progression"].get<std::string>());
    return out;
  }

  engine::Engine engine;
};

struct Progress {
  int current, total, money;
};
Progress Read(const std::string& dataDir) {
  engine::Settings s;
  s.Open(dataDir + "/settings.db");
  return {s.GetInt("CurrentScene", 1), s.GetInt("TotalFinishedScenes", 1), s.GetInt("PlayerMoney", 0)};
}
void Store(const std::string& dataDir, Progress p) {
  engine::Settings s;
  s.Open(dataDir + "/settings.db");
  engine::Settings::Batch batch(s);
  s.SetInt("CurrentScene", p.current);
  s.SetInt("TotalFinishedScenes", p.total);
  s.SetInt("PlayerMoney", p.money);
}

// Runs `play` in a child process; it writes one byte to `ready` when the parent may end it.
pid_t Spawn(int ready[2], const std::function<void(int)>& play) {
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    engine::LogCapture quiet;
    play(ready[1]);
    _exit(0);
  }
  close(ready[1]);
  return pid;
}

class WinRecord : public ::testing::Test {
 protected:
  WinRecord() {
    game::flow::RegisterProgressionKinds();
    game::flow::RegisterKinds();
  }
  platformtest::TempDataDir dir;
};

}  // namespace

// Closing the game on the success screen, then starting it again on the same data folder: the
// win is paid once and play resumes at the next level.
TEST_F(WinRecord, QuittingOnTheSuccessScreenPaysTheWinOnce) {
  struct Case {
    const char* name;
    bool kill;  // killed, or the program ends by itself
    Progress before;
  };
  const Case cases[] = {
      {"first level, killed", true, {1, 1, 0}},
      {"first level, program ends", false, {1, 1, 0}},
      {"eighth level with $154, killed", true, {8, 8, 154}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platformtest::TempDataDir data;
    Store(data.Path(), c.before);
    int ready[2];
    pid_t pid = Spawn(ready, [&](int out) {
      Game game(data.Path(), 12);
      game.Launch();
      if (game.Active() != c.before.current || !game.Win()) _exit(3);
      char byte = 1;
      if (write(out, &byte, 1) != 1) _exit(4);
      if (!c.kill) _exit(0);
      for (;;) pause();
    });
    ASSERT_GT(pid, 0);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the success screen never opened";
    close(ready[0]);
    if (c.kill) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    Progress after = Read(data.Path());
    EXPECT_EQ(after.money, c.before.money + 22);
    EXPECT_EQ(after.total, c.before.total + 1);
    EXPECT_EQ(after.current, c.before.current + 1);

    Game again(data.Path(), 12);
    again.Launch();
    EXPECT_EQ(again.Active(), c.before.current + 1);
    ASSERT_TRUE(again.Win());
    again.Next();
    EXPECT_EQ(again.Stored("PlayerMoney"), c.before.money + 44);
    EXPECT_EQ(again.Stored("TotalFinishedScenes"), c.before.total + 2);
    EXPECT_EQ(again.Active(), c.before.current + 2);
    // The first run never pressed next, so its level has no finish report, as before.
    auto code = [](int n) { return (n < 10 ? "000" : "00") + std::to_string(n); };
    EXPECT_EQ(again.Analytics(), (Lines{"start " + code(c.before.total), "start " + code(c.before.total + 1),
                                        "complete " + code(c.before.total + 1), "start " + code(c.before.total + 2)}));
  }
}

// The title of the success screen still names the level just won, and next moves on once.
TEST_F(WinRecord, NextAfterACountedWinMovesOnOnce) {
  Game game(dir.Path(), 12, 0.0f);
  game.Launch();
  ASSERT_TRUE(game.Win());
  EXPECT_EQ(game.Stored("TotalFinishedScenes"), 2);
  game::flow::SceneProgression* progression =
      game.engine.Scenes().GetActiveScene()->FindFirst<game::flow::SceneProgression>();
  EXPECT_EQ(progression->LevelPlayed(), 1);
  game.Next();
  EXPECT_EQ(game.Active(), 2);
  EXPECT_EQ(game.Stored("TotalFinishedScenes"), 2);
  EXPECT_EQ(game.Stored("CurrentScene"), 2);
  EXPECT_EQ(game.Stored("PlayerMoney"), 22);
  EXPECT_EQ(game.Analytics(), (Lines{"start 0001", "complete 0001", "start 0002"}));
}

// A thousand kills at random moments of winning level after level: after each, the money paid
// and the levels counted agree.
TEST_F(WinRecord, KillsDuringWinsNeverSplitTheRewardFromTheLevel) {
  constexpr int kLevels = 12;  // soon in the random phase, where a restart stores the last level
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> delayUs(0, 2500);
  int advanced = 0;
  int lastTotal = 1;
  for (int kill_ = 0; kill_ < 1000; ++kill_) {
    int ready[2];
    pid_t pid = Spawn(ready, [&](int out) {
      Game game(dir.Path(), kLevels, 0.0f);
      game.Launch();
      char byte = 1;
      if (write(out, &byte, 1) != 1) _exit(4);
      for (;;) {
        if (!game.Win()) _exit(3);
        game.Next();
      }
    });
    ASSERT_GT(pid, 0);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the game stopped by itself with " << WEXITSTATUS(status);
    Progress p = Read(dir.Path());
    ASSERT_EQ(p.money, 22 * (p.total - 1)) << "kill " << kill_;
    if (p.total <= kLevels) ASSERT_EQ(p.current, p.total) << "kill " << kill_;
    else ASSERT_TRUE(p.current == kLevels || p.current == kLevels + 1) << "kill " << kill_ << ": " << p.current;
    if (p.total > lastTotal) ++advanced;
    lastTotal = p.total;
  }
  // Most kills must land while wins are being played, not before the first one.
  EXPECT_GT(advanced, 500);
}

// On a full or read-only data folder the game plays on with what is stored: a level reached
// past the end is still clamped and loaded, a win is paid in memory, and all of it is saved once
// the disk takes writes again.
TEST_F(WinRecord, FailingDiskPlaysOnWithTheStoredProgress) {
  for (settingstest::Failure failure : {settingstest::Failure::Full, settingstest::Failure::ReadOnly}) {
    settingstest::FailingFolder folder;
    SCOPED_TRACE(std::string(settingstest::NameOf(failure)) + ", " + folder.Medium());
    Store(folder.Path(), {13, 20, 154});
    std::string before = settingstest::Bytes(folder.File("settings.db"));
    folder.Fail(failure);
    {
      engine::LogCapture log;
      Game game(folder.Path(), 12, 0.0f);
      game.Launch();
      EXPECT_EQ(game.Active(), 12);
      ASSERT_TRUE(game.Win());
      EXPECT_EQ(game.engine.GetSettings().GetInt("PlayerMoney"), 176);
      EXPECT_FALSE(game.engine.GetSettings().SaveProblem().empty());
      EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, engine::Settings::kProblemPrefix));
      EXPECT_TRUE(settingstest::Bytes(folder.File("settings.db")) == before);
      folder.Mend();
      game.Next();  // the random phase: any level
      EXPECT_GE(game.Active(), 1);
      EXPECT_TRUE(game.engine.GetSettings().WaitUntilWritten());
      EXPECT_TRUE(game.engine.GetSettings().SaveProblem().empty());
    }
    Progress after = Read(folder.Path());
    EXPECT_EQ(after.money, 176);
    EXPECT_EQ(after.total, 21);
    EXPECT_EQ(after.current, 13);
  }
}
