// The random player's checks are not blind: a real session of the game with one fault planted
// behind its back (money paid out of turn, a wrong level label, a report nobody sent, an error
// in the log, a tear with slack ropes, a win after a tear) is stopped by the check that names it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Text.h"
#include "game/framework/MonoDI.h"
#include "game/framework/SignalBus.h"
#include "game/framework/Signals.h"
#include "tools/RandomPlay.h"

namespace fs = std::filesystem;

namespace {

engine::Engine& E() { return engine::Engine::Get(); }

void Relabel() {
  if (engine::Scene* scene = E().Scenes().GetActiveScene())
    if (engine::SceneObject* o = scene->Find("GameScreens/LevelText"))
      o->GetComponent<engine::ui::Text>()->SetText("LEVEL 999");
}

void Finish(bool win) {
  game::framework::MonoDI::Instance()->Bus().Fire(game::framework::FinishSignal{win, win ? 22 : 0, win});
}

struct Plant {
  const char* name;
  const char* invariant;  // the check that must stop the session; "" for none
  int fromStep;           // planted before this step and every later one (the HUD is set afresh in a new level)
  bool everyStep;
  std::function<void()> plant;
};

TEST(RandomPlay, APlantedFaultIsCaughtByItsCheck) {
  engine::Log::SetStderrEnabled(false);
  const fs::path root = fs::temp_directory_path() / ("ropepose-random-play-" + std::to_string(getpid()));
  const Plant plants[] = {
      {"nothing planted", "", 0, false, [] {}},
      {"money paid behind the game's back", "stored progress", 3, false,
       [] { E().GetSettings().SetInt("PlayerMoney", E().GetSettings().GetInt("PlayerMoney", 0) + 5); }},
      {"the HUD names another level", "level label", 2, true, Relabel},
      {"a report nobody sent", "analytics", 3, false,
       [] { engine::platform::Platform::Analytics().ProgressionEvent(engine::platform::ProgressionStatus::Start, "0999"); }},
      {"an error in the log", "no error", 3, false, [] { engine::Log::Error("planted"); }},
      {"a tear with slack ropes", "tear", 3, false, [] { Finish(false); }},
      {"a win, then a tear", "one outcome", 3, false, [] {
         Finish(true);
         Finish(false);
       }},
  };
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.name);
    tools::RandomPlayOptions options;
    options.buildList = std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json";
    options.dataDir = (root / "session").string();
    options.seed = 1;  // a session that opens on a fresh store in level 1 and plays on there
    options.steps = 8;
    fs::remove_all(options.dataDir);
    const tools::RandomPlayResult r = tools::PlayRandomSession(options, [&](int step) {
      if (p.fromStep > 0 && (step == p.fromStep || (p.everyStep && step > p.fromStep))) p.plant();
    });
    if (std::string(p.invariant).empty()) {
      EXPECT_FALSE(r.fault) << r.fault->invariant << ": " << r.fault->detail;
      EXPECT_EQ(r.steps, options.steps);
      continue;
    }
    ASSERT_TRUE(r.fault);
    EXPECT_EQ(r.fault->invariant, p.invariant) << r.fault->detail;
    EXPECT_GE(r.fault->step, p.fromStep);
  }
  fs::remove_all(root);
}

}  // namespace
