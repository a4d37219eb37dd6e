#pragma once
// Watches how the level is played, for its stars: the ropes attached and the game time from the
// tap to start, against the level's solution (its ropes are the fewest that win; twice its time
// and ten seconds more is the par), and whether a hint was shown. The finish flow asks for the
// rating of a win (Record) and keeps it with the progress; a level won by a skip gets none.
// A level without a readable solution is rated on time and hints alone.

#include <optional>

#include "engine/data/Registry.h"
#include "game/flow/LevelSolution.h"
#include "game/flow/LevelStars.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace game::flow {

class LevelRating : public framework::InjectedMono {
 public:
  static constexpr double kParFactor = 2.0;
  static constexpr double kParSlack = 10.0;

  void OnSyncStart() override;

  // The stars of a win now, stored (the best is kept) under the active level; returns them.
  int Record();
  LevelPlay Play() const;
  void MarkHinted() { _hinted = true; }
  // The level's solution, or none when it has none that reads.
  const LevelSolution* Solution() const { return _solution ? &*_solution : nullptr; }

  const char* KindName() const override { return "LevelRating"; }
  static void Describe(engine::data::Kind<LevelRating>& k);

 private:
  void OnStart(const framework::OnStartLevel&);
  void OnAttach(const framework::OnAttachRope&);

  std::optional<LevelSolution> _solution;
  double _startTime = -1.0;
  int _ropes = 0;
  bool _hinted = false;
};

}  // namespace game::flow
