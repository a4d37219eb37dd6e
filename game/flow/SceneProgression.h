#pragma once
// Which level scene comes next, and the player's progress between runs.
//
// Build index 0 is the boot scene, 1..N-1 are the levels (N scenes in the build list). Progress
// is two stored integers, read afresh on every access:
//   "CurrentScene"        build index of the level reached (default 1); N or more once every
//                         level has been finished, which is the random phase
//   "TotalFinishedScenes" 1-based ordinal of the level being played (default 1), the level
//                         number the player sees; it grows with every next, without end
// After the last level every next picks a level in 1..N-1 at random; a replay reloads the
// level that "CurrentScene" names, clamped to N-1. Loads take effect at the end of the frame.
// Reports level start (step 2 of every level scene), finish and restart to the analytics.

#include <optional>

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace game::services {
class AnalyticsHandler;
}

namespace game::flow {

class SceneProgression : public framework::InjectedMono {
 public:
  static constexpr const char* CurrentSceneKey = "CurrentScene";
  static constexpr const char* TotalFinishedScenesKey = "TotalFinishedScenes";

  int CurrentScene() const;
  void SetCurrentScene(int value);  // stored unchanged, no clamp
  int TotalFinishedScenes() const;
  void SetTotalFinishedScenes(int value);

  // Replay: reloads the level that CurrentScene names (clamped to N-1) and reports a restart.
  void ReloadScene();
  // Replay of a level picked on the level select: the same clamps of the level reached and the
  // same restart report as ReloadScene, but the picked level loads. Only a level reached so far
  // (1..LevelReached()) can be picked; any other is refused with a warning and changes nothing.
  bool ReplayLevel(int buildIndex);
  // The highest level the player may pick: CurrentScene clamped into 1..N-1.
  int LevelReached() const;
  // The level is done: reports the finish, counts it and loads the following level; past the
  // last level `isFinalRandom` picks a random one, otherwise the last level again.
  void LoadNextScene(bool isFinalRandom);
  // The boot scene's hand-over: loads the level reached, clamped into 1..N-1.
  void LoadNextSceneFromFirstScene();

  // A won level is counted when its reward is paid, in the same commit (the finish flow opens
  // a Batch around both), so quitting on the success screen neither loses the win nor lets
  // the level pay again: the next start resumes at the following level. LoadNextScene then
  // reports the finish without counting again. Once per scene.
  void CountWin();
  // The ordinal of the level being played: TotalFinishedScenes, or its value before the win
  // was counted. The finish screen's title, and every report of this scene, carry it.
  int LevelPlayed() const;

  void OnSyncAfterStart() override;

  const char* KindName() const override { return "SceneProgression"; }
  static void Describe(engine::data::Kind<SceneProgression>& k);

 private:
  // The injected fan-out; a scene without one loses its reports with one error, not the load.
  services::AnalyticsHandler* Analytics();
  // Counts the level as left: TotalFinishedScenes + 1, CurrentScene at least the next index.
  void CountLevel();

  engine::Ref<services::AnalyticsHandler> _analytics;
  bool _reportedMissingAnalytics = false;
  std::optional<int> _countedWin;  // LevelPlayed once the win is counted
  int _levelBeforeWin = 1;
};

}  // namespace game::flow
