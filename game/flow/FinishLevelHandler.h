#pragma once
// The end of a level. The first FinishSignal of the scene decides it: after _delayOnWin seconds
// a win pays its reward into the player's money, keeps its stars (LevelRating) and, once the store has synced it to the disk
// (or said it can't, or kWinSyncWait seconds passed), opens the success screen; after
// _delayOnLose seconds a loss is reported to analytics (with the build index of the level
// played: CurrentScene for the level reached, the scene itself for a replayed one)
// and opens the fail screen. Every later FinishSignal of the scene, of either kind, is ignored
// with the warning "Ignore second time call". The screens' buttons come back here: OnPressNext
// moves on to the next level, OnPressReplay plays this one again.

#include "engine/core/Ref.h"
#include "engine/core/Settings.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace game::framework {
class WaitSystem;
}
namespace game::services {
class AnalyticsHandler;
class MoneySystem;
}  // namespace game::services

namespace game::flow {

class FinishView;
class LevelRating;
class SceneProgression;

class FinishLevelHandler : public framework::InjectedMono {
 public:
  static constexpr double kWinSyncWait = 3.0;  // seconds of real time

  void OnSyncStart() override;

  void OnFinishLevel(const framework::FinishSignal& signal);
  // Plays the level again (reports a restart).
  void OnPressReplay();
  // Moves on (reports the finish, counts the level); past the last level a random one.
  void OnPressNext();

  bool WasCalled() const { return _wasCalled; }

  const char* KindName() const override { return "FinishLevelHandler"; }
  static void Describe(engine::data::Kind<FinishLevelHandler>& k);

 private:
  void ShowWin(framework::FinishSignal signal);
  void ShowLose(framework::FinishSignal signal);
  // Opens the success screen once the win is on the disk (or the disk has said it can't be).
  engine::Task ShowWhenSaved(engine::Settings::Ticket ticket, framework::FinishSignal signal, int stars);
  void OpenSuccess(const framework::FinishSignal& signal, int stars);

  engine::Ref<services::AnalyticsHandler> _analytics;
  engine::Ref<flow::SceneProgression> _progression;
  engine::Ref<services::MoneySystem> _money;
  engine::Ref<framework::WaitSystem> _wait;
  engine::Ref<FinishView> _success;
  engine::Ref<FinishView> _fail;
  engine::Ref<LevelRating> _rating;  // optional: the win's stars
  float _delayOnWin = 2.0f;
  float _delayOnLose = 2.0f;
  bool _wasCalled = false;
  engine::TaskHandle _frameTask;
};

}  // namespace game::flow
