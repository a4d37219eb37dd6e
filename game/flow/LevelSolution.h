#pragma once
// A level's solution as shipped beside its scene ("scenes/level04.json" has
// "scenes/level04.solution.json"): the moves that win it, in order. Only its moves matter to
// the game (the hint shows the next one, the stars count its ropes and its time); taps and
// waits are timing, summed into the time the solution takes.
//
//   {"steps": [{"tap": [0.5, 0.4]}, {"wait": 0.3},
//              {"drag": "Winches/Right Winch/Head", "onto": "Hero/.../AttachPoint", "seconds": 0.8, "settle": 0.5},
//              {"hold": "Winches/Right Winch", "seconds": 2.5}]}

#include <optional>
#include <string>
#include <vector>

namespace game::flow {

struct SolutionMove {
  enum class Kind { Drag, Hold };
  Kind kind = Kind::Drag;
  std::string object;  // drag: the rope head's path; hold: the winch's path
  std::string onto;    // drag: the attach point's path
  double seconds = 0.0;  // drag: how long the drag takes; hold: how long the winch is held
};

struct LevelSolution {
  std::vector<SolutionMove> moves;
  double seconds = 0.0;  // every step's time summed: what the solution takes from the tap to start
  // A trap level's losing script ("lose"): the moves that tear a limb off. Empty elsewhere.
  std::vector<SolutionMove> loseMoves;

  // The number of ropes the solution attaches: the fewest that win.
  int Ropes() const;

  // Parses the file's text; on failure `error` names the step and what is wrong with it.
  static std::optional<LevelSolution> Parse(const std::string& text, const std::string& shownName, std::string& error);
  // Reads the solution beside the scene at `scenePath` (a build list's absolute path, or an
  // asset path).
  static std::optional<LevelSolution> ForScene(const std::string& scenePath, std::string& error);
  static std::string PathFor(const std::string& scenePath);
};

}  // namespace game::flow
