#include "game/flow/SceneProgression.h"

#include <algorithm>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Settings.h"
#include "game/flow/LevelStars.h"
#include "game/framework/InjectionTable.h"
#include "game/services/AnalyticsHandler.h"

namespace game::flow {
namespace {

engine::Engine& E() { return engine::Engine::Get(); }
int SceneCount() { return E().Scenes().SceneCountInBuildSettings(); }

int ActiveBuildIndex() {
  engine::Scene* active = E().Scenes().GetActiveScene();
  return active ? active->BuildIndex() : -1;
}

}  // namespace

services::AnalyticsHandler* SceneProgression::Analytics() {
  services::AnalyticsHandler* analytics = _analytics.Get();
  if (!analytics && !_reportedMissingAnalytics) {
    _reportedMissingAnalytics = true;
    engine::Log::Error("SceneProgression on \"" + GetSceneObject().Path() +
                       "\" has no AnalyticsHandler among the scene's services: its level reports are dropped");
  }
  return analytics;
}

void SceneProgression::Describe(engine::data::Kind<SceneProgression>& k) {
  framework::Injection(k).In("_analytics", &SceneProgression::_analytics);
}

int SceneProgression::CurrentScene() const { return E().GetSettings().GetInt(CurrentSceneKey, 1); }
void SceneProgression::SetCurrentScene(int value) { E().GetSettings().SetInt(CurrentSceneKey, value); }
int SceneProgression::TotalFinishedScenes() const {
  int stored = E().GetSettings().GetInt(TotalFinishedScenesKey, 1);
  if (stored >= 1) return stored;
  // The level number counts from 1; anything less only comes from a damaged or edited store.
  engine::Log::Warning("SceneProgression: the stored TotalFinishedScenes " + std::to_string(stored) +
                       " is below 1; 1 is used and stored");
  E().GetSettings().SetInt(TotalFinishedScenesKey, 1);
  return 1;
}
void SceneProgression::SetTotalFinishedScenes(int value) { E().GetSettings().SetInt(TotalFinishedScenesKey, value); }

namespace {

// The level reached, clamped into 1..N-1. The clamp is stored, but the load never waits on the
// store: on a disk that refuses writes the clamped value is still the one loaded.
int ClampedLevel(SceneProgression& progression, int level) {
  int n = SceneCount();
  int clamped = level;
  if (clamped >= n) clamped = n - 1;
  // A level reached of 0 or below only comes from a damaged store; replaying it would load the
  // boot scene (or nothing), so it is clamped to the first level like at boot.
  if (clamped <= 0) {
    clamped = 1;
    engine::Log::Warning("SceneProgression: the stored CurrentScene " + std::to_string(level) +
                         " is below the first level; level 1 is used and stored");
  }
  if (clamped != level) progression.SetCurrentScene(clamped);
  return clamped;
}

int Following(int finished) { return finished == std::numeric_limits<int>::max() ? finished : finished + 1; }

}  // namespace

bool SceneProgression::PlaysLevelReached() const {
  const int active = ActiveBuildIndex(), n = SceneCount(), current = CurrentScene();
  return active < 1 || active >= n || current >= n || active == current;
}

int SceneProgression::ScenePlayed() const {
  if (_countedWin) return _levelBeforeWin;
  return PlaysLevelReached() ? CurrentScene() : ActiveBuildIndex();
}

void SceneProgression::ReloadScene() {
  // After a win that is already counted, a replay plays the level just won again; a level other
  // than the one reached is replayed as itself.
  // What this scene plays is read before the clamp can change the stored level.
  const int played = LevelPlayed();
  int level = ClampedLevel(*this, ScenePlayed());
  if (auto* analytics = Analytics()) analytics->Restart(played);
  E().Scenes().LoadScene(level);
}

int SceneProgression::LevelReached() const { return std::clamp(CurrentScene(), 1, std::max(1, SceneCount() - 1)); }

bool SceneProgression::ReplayLevel(int buildIndex) {
  if (buildIndex < 1 || buildIndex > LevelReached() || buildIndex >= SceneCount()) {
    engine::Log::Warning("SceneProgression: level " + std::to_string(buildIndex) + " has not been reached (reached " +
                         std::to_string(LevelReached()) + "); nothing loaded");
    return false;
  }
  const int played = LevelPlayed();
  ClampedLevel(*this, CurrentScene());
  if (auto* analytics = Analytics()) analytics->Restart(played);
  E().Scenes().LoadScene(buildIndex);
  return true;
}

void SceneProgression::CountLevel() {
  engine::Settings::Batch batch(E().GetSettings());
  // The counter has no end; at the largest int it stays there rather than wrap.
  SetTotalFinishedScenes(Following(TotalFinishedScenes()));
  int next = ActiveBuildIndex() + 1;
  if (CurrentScene() < next) SetCurrentScene(next);
}

void SceneProgression::CountPlayed() {
  if (PlaysLevelReached()) {
    CountLevel();
    return;
  }
  const int active = ActiveBuildIndex();
  if (active < CurrentScene()) return;  // an earlier level played again
  // A level past the one reached, opened directly: won, the one after it is reached, and the
  // level number goes on from it.
  engine::Settings::Batch batch(E().GetSettings());
  SetTotalFinishedScenes(std::max(Following(TotalFinishedScenes()), Following(active)));
  SetCurrentScene(active + 1);
}

void SceneProgression::CountWin() {
  if (_countedWin) return;
  _countedWin = LevelPlayed();
  _levelBeforeWin = ScenePlayed();
  CountPlayed();
}

int SceneProgression::LevelPlayed() const {
  if (_countedWin) return *_countedWin;
  return PlaysLevelReached() ? TotalFinishedScenes() : ActiveBuildIndex();
}

void SceneProgression::LoadNextScene(bool isFinalRandom) {
  if (auto* analytics = Analytics()) analytics->LevelFinish(LevelPlayed());
  int level;
  if (_countedWin) {
    level = CurrentScene();
  } else {
    // Computed before the count so the load never waits on the store. After an earlier level
    // this is the level reached: a replay moves nothing on.
    level = std::max(CurrentScene(), ActiveBuildIndex() + 1);
    CountPlayed();
  }
  int n = SceneCount();
  int target;
  if (level < n) {
    target = level;
  } else if (isFinalRandom) {
    target = E().GetRandom().Range(1, n);
  } else {
    target = n - 1;
  }
  E().Scenes().LoadScene(target);
}

void SceneProgression::LoadNextSceneFromFirstScene() { E().Scenes().LoadScene(ClampedLevel(*this, CurrentScene())); }

void SceneProgression::OnSyncAfterStart() {
  LevelStars::Migrate(E().GetSettings(), SceneCount() - 1);
  if (ActiveBuildIndex() < 1) return;
  if (auto* analytics = Analytics()) analytics->LevelStart(LevelPlayed());
}

}  // namespace game::flow
