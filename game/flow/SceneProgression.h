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
// Step 2 of every scene also brings a progress stored by an older game up to date (LevelStars).
//
// A level other than the one reached can be playing: an earlier one picked on the level select
// (or replayed after its win was counted), or one opened directly at start-up. Such a level is
// played as itself: its number (the build index) is what the screens show and the reports
// carry, and a replay reloads it. An earlier level's win moves no stored progress, and its next
// goes on from the level reached; a level past the one reached counts as reached once won.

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
  // The ordinal of the level being played: TotalFinishedScenes for the level reached (or its
  // value before the win was counted), the build index for any other level. The level text,
  // the finish screen's title, and every report of this scene, carry it.
  int LevelPlayed() const;
  // The build index a replay of this scene loads and a failure report carries: CurrentScene for
  // the level reached (before the win was counted), the active scene for any other level.
  int ScenePlayed() const;
  // Whether the active scene is the level that the stored progress names (always so in the
  // random phase past the last level, and in the boot scene).
  bool PlaysLevelReached() const;

  void OnSyncAfterStart() override;

  const char* KindName() const override { return "SceneProgression"; }
  static void Describe(engine::data::Kind<SceneProgression>& k);

 private:
  // The injected fan-out; a scene without one loses its reports with one error, not the load.
  services::AnalyticsHandler* Analytics();
  // Counts the level as left: TotalFinishedScenes + 1, CurrentScene at least the next index.
  void CountLevel();
  // Counts the active level as won, by what it is: the level reached counts as CountLevel, a
  // level past it makes the next one reached, an earlier one stores nothing.
  void CountPlayed();

  engine::Ref<services::AnalyticsHandler> _analytics;
  bool _reportedMissingAnalytics = false;
  std::optional<int> _countedWin;  // LevelPlayed once the win is counted
  int _levelBeforeWin = 1;         // ScenePlayed once the win is counted
};

}  // namespace game::flow
