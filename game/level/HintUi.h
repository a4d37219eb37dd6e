#pragma once
// Help for a player who is stuck: the hint and the skip.
//
// HINT (shown during play after a failed try of this level, or after `_idleSeconds` of play
// without a press) plays the next move of the level's solution with a ghost hand, looping
// until the player's next press: a drag of the rope head onto its limb, or a press held on the
// winch for the move's time. The next move is the first move of the solution not done yet: a
// drag is done while its head is cuffed to its limb (heads the player has already put on the
// right limbs are skipped); a hold is done once its winch has pulled, with its head on, for
// most of the move's time (kHoldDone of it), or until its rope's strain limit stopped it. A hint costs the win a star (LevelRating).
//
// SKIP (shown during play from `_failsForSkip` failed tries on) moves on to the next level as
// the next button of a win does, without the reward and without stars.
//
// Failed tries are counted per level in the settings store ("LevelFails<build index>") so that
// they survive the replay's reload; a win or a skip clears the count. Both buttons report a
// design event to analytics ("hint", "skip").

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "engine/tween/Tween.h"
#include "game/flow/LevelSolution.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace engine::ui {
class Button;
}
namespace game::flow {
class LevelRating;
}
namespace game::services {
class AnalyticsHandler;
}

namespace game::level {

class Cursor;

class HintUi : public framework::InjectedMono {
 public:
  static constexpr float kHoldDone = 0.8f;
  static constexpr float kAtLimit = 0.98f;  // of the strain limit: a pull stopped there is done
  static std::string FailsKey(int buildIndex);

  void OnSyncStart() override;

  // The next move of the solution, or none when every move is done (or the level has none).
  std::optional<flow::SolutionMove> NextMove() const;
  // The hint button: the ghost hand plays the next move.
  void ShowHint();
  // The skip button.
  void Skip();

  bool HintOffered() const;
  bool SkipOffered() const;
  bool GhostShown() const;
  int FailedTries() const { return _fails; }

  const char* KindName() const override { return "HintUi"; }
  static void Describe(engine::data::Kind<HintUi>& k);

 protected:
  void Update() override;

 private:
  void OnStart(const framework::OnStartLevel&);
  void OnFinish(const framework::FinishSignal& signal);
  void Offer();
  int NextMoveIndex() const;  // -1: none
  void HideGhost();
  int BuildIndex() const;
  engine::Task GhostCor(flow::SolutionMove move);

  engine::Ref<engine::ui::Button> _hintButton;
  engine::Ref<engine::ui::Button> _skipButton;
  engine::Ref<Cursor> _ghost;
  float _idleSeconds = 30.0f;
  int _failsForSkip = 2;
  engine::Ref<flow::LevelRating> _rating;
  engine::Ref<services::AnalyticsHandler> _analytics;

  bool _playing = false;
  bool _idleOffered = false;
  int _fails = 0;
  float _idle = 0.0f;
  std::vector<float> _pulled;  // per move of the solution: a hold's pull time with its head on
  std::vector<bool> _wasPulling;
  std::vector<engine::Ref<engine::SceneObject>> _objects, _ontos;  // per move: what it names
  engine::TaskHandle _frameTask;
  engine::tween::Tween _moveTween;
};

}  // namespace game::level
