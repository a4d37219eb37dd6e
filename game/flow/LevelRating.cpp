/*
 * Counts ropes and time while a level is played and turns them into stars when a win is recorded.
 * OnSyncStart loads the scene's solution and subscribes to the start and attach signals, whose
 * handlers fill the counters. Play packs these for LevelStars::Rate, and Record stores the result.
 */
#include "game/flow/LevelRating.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "game/flow/LevelStars.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"

namespace game::flow {

void LevelRating::Describe(engine::data::Kind<LevelRating>& k) { (void)framework::Injection(k); }

void LevelRating::OnSyncStart() {
  engine::Scene* scene = GetSceneObject().GetScene();
  const auto& list = engine::Engine::Get().Scenes().BuildList();
  // Levels start at build index 1; a scene outside that range goes without a solution, and without
  // a warning.
  if (scene && scene->BuildIndex() >= 1 && static_cast<size_t>(scene->BuildIndex()) < list.size()) {
    std::string error;
    _solution = LevelSolution::ForScene(list[static_cast<size_t>(scene->BuildIndex())], error);
    if (!_solution) engine::Log::Warning("LevelRating: " + error + "; the level's stars count time and hints only");
  }
  SignalBus->Sub<&LevelRating::OnStart>(this);
  SignalBus->Sub<&LevelRating::OnAttach>(this);
}

void LevelRating::OnStart(const framework::OnStartLevel&) { _startTime = engine::Time::Get().time; }

// Every attach signal adds one and nothing here takes one off.
void LevelRating::OnAttach(const framework::OnAttachRope&) { ++_ropes; }

LevelPlay LevelRating::Play() const {
  LevelPlay play;
  play.ropesUsed = _ropes;
  // A negative _startTime means no start signal has come yet, so the time played is 0.
  play.seconds = _startTime < 0.0 ? 0.0 : engine::Time::Get().time - _startTime;
  play.hinted = _hinted;
  if (_solution) {
    play.fewestRopes = _solution->Ropes();
    // A solution of 12 seconds gives a par of 12 * 2 + 10 = 34 seconds.
    play.parSeconds = _solution->seconds * kParFactor + kParSlack;
  }
  return play;
}

int LevelRating::Record() {
  const int stars = LevelStars::Rate(Play());
  engine::Scene* scene = GetSceneObject().GetScene();
  if (scene && scene->BuildIndex() >= 1) LevelStars::Keep(engine::Engine::Get().GetSettings(), scene->BuildIndex(), stars);
  // This is the rating of the present win, even when a better one stays stored.
  return stars;
}

}  // namespace game::flow
