#include "game/flow/FinishLevelHandler.h"

#include <chrono>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/EventRecorder.h"
#include "game/flow/FinishView.h"
#include "game/flow/LevelRating.h"
#include "game/flow/SceneProgression.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/framework/WaitSystem.h"
#include "game/services/AnalyticsHandler.h"
#include "game/services/MoneySystem.h"

namespace game::flow {

void FinishLevelHandler::Describe(engine::data::Kind<FinishLevelHandler>& k) {
  k.Field("_success", &FinishLevelHandler::_success);
  k.Field("_fail", &FinishLevelHandler::_fail);
  k.Field("_delayOnWin", &FinishLevelHandler::_delayOnWin).AtLeast(0.0f);
  k.Field("_delayOnLose", &FinishLevelHandler::_delayOnLose).AtLeast(0.0f);
  framework::Injection(k)
      .In("_analytics", &FinishLevelHandler::_analytics)
      .In("_progression", &FinishLevelHandler::_progression)
      .In("_money", &FinishLevelHandler::_money)
      .In("_wait", &FinishLevelHandler::_wait)
      .Find("_rating", &FinishLevelHandler::_rating);
}

void FinishLevelHandler::OnSyncStart() { SignalBus->Sub<&FinishLevelHandler::OnFinishLevel>(this); }

void FinishLevelHandler::OnFinishLevel(const framework::FinishSignal& signal) {
  if (_wasCalled) {
    engine::Log::Warning("Ignore second time call");
    return;
  }
  // Latched before the delay starts, so a second signal that arrives while the first is still
  // waiting is ignored too.
  _wasCalled = true;
  if (!_wait)
    throw engine::Error("FinishLevelHandler on \"" + GetSceneObject().Path() +
                        "\": no WaitSystem among the scene's services, so the level's end is never shown");
  // The callback runs seconds later, so it checks a reference to this handler and carries its own
  // copy of the signal instead of the caller's object.
  engine::Ref<FinishLevelHandler> self(this);
  const framework::FinishSignal copy = signal;
  if (signal.IsWin) {
    _wait->WaitRoutine(_delayOnWin, [self, copy] {
      if (self) self->ShowWin(copy);
    });
  } else {
    _wait->WaitRoutine(_delayOnLose, [self, copy] {
      if (self) self->ShowLose(copy);
    });
  }
}

void FinishLevelHandler::ShowWin(framework::FinishSignal signal) {
  int stars = 0;
  {
    // The reward and the level's count go to the store in one commit: a game closed on the
    // success screen resumes at the next level with this reward paid once.
    engine::Settings::Batch batch(engine::Engine::Get().GetSettings());
    if (_money) _money->Add(signal.AmountOfPoints);
    else engine::Log::Error("FinishLevelHandler on \"" + GetSceneObject().Path() + "\": no MoneySystem, the reward is not paid");
    if (SceneProgression) SceneProgression->CountWin();
    if (_rating) stars = _rating->Record();
  }
  // The event logs' queued lines (the level's start among them) go out with the win, so a game
  // killed on the success screen has reported the level it won: a few short writes, once a level.
  engine::platform::EventRecorder::Flush();
  // The success screen promises the win is kept: it waits for the disk, never the game thread.
  engine::Settings& settings = engine::Engine::Get().GetSettings();
  engine::Settings::Ticket ticket = settings.RequestDurable();
  // A run at a fixed frame time (headless, no player) stays the same run whatever the disk does:
  // its frame waits for the sync instead of the frames that follow.
  if (engine::Engine::Get().Headless())
    settings.WaitDurable(ticket, std::chrono::milliseconds(static_cast<int>(kWinSyncWait * 1000)));
  if (settings.Durability(ticket) != engine::Settings::Sync::Pending) {
    OpenSuccess(signal, stars);
    return;
  }
  _frameTask = StartTask(ShowWhenSaved(ticket, signal, stars));
}

void FinishLevelHandler::OpenSuccess(const framework::FinishSignal& signal, int stars) {
  if (!_success) return;
  _success->Show(signal.ShowPoints, signal.AmountOfPoints);
  _success->ShowStars(stars);
}

engine::Task FinishLevelHandler::ShowWhenSaved(engine::Settings::Ticket ticket, framework::FinishSignal signal, int stars) {
  auto since = std::chrono::steady_clock::now();
  while (engine::Engine::Get().GetSettings().Durability(ticket) == engine::Settings::Sync::Pending &&
         std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count() < kWinSyncWait)
    co_await engine::NextFrame();
  OpenSuccess(signal, stars);
}

void FinishLevelHandler::ShowLose(framework::FinishSignal signal) {
  if (_analytics && _progression) _analytics->LevelFail(_progression->ScenePlayed());
  else engine::Log::Error("FinishLevelHandler on \"" + GetSceneObject().Path() + "\": no AnalyticsHandler or SceneProgression, the failure is not reported");
  engine::platform::EventRecorder::Flush();  // as for a win: the failure is reported before its screen
  if (_fail) _fail->Show(false, signal.AmountOfPoints);
}

void FinishLevelHandler::OnPressReplay() {
  if (SceneProgression) SceneProgression->ReloadScene();
  else engine::Log::Error("FinishLevelHandler on \"" + GetSceneObject().Path() + "\": no SceneProgression to reload the level with");
}

void FinishLevelHandler::OnPressNext() {
  if (SceneProgression) SceneProgression->LoadNextScene(true);
  else engine::Log::Error("FinishLevelHandler on \"" + GetSceneObject().Path() + "\": no SceneProgression to load the next level with");
}

}  // namespace game::flow
