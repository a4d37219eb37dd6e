#pragma once
// A seeded random player: one session of the whole game, from launch, played through the real
// pointer path the way a restless player would: drags of rope heads onto limbs and into the
// air, holds of any length, taps on every button and anywhere else, the back key, focus lost and
// regained, quits and relaunches on any screen, now and then a level's own solution or losing
// script, all at random frame times (a few frames as slow as 1/3 s).
//
// Beside the game it keeps its own account of what should have happened, from what it saw the
// player do and the game show, and after every step compares:
//   level label      the HUD's "LEVEL n" and the success title's "Level n" name the level being
//                    played: the stored level count for the level reached (or any level after
//                    the last one), the card's number for a level replayed from the level select
//   loaded level     NEXT (and SKIP, after two failed tries) goes to the level reached (at random past the last one), RETRY and
//                    TRY AGAIN play the same level again (the level reached past the last one),
//                    a card plays its level, a launch the level reached
//   stored progress  "CurrentScene", "TotalFinishedScenes" and "PlayerMoney": a won level pays
//                    its reward when its success screen opens; a win of the level reached counts
//                    it, a replay of an earlier level changes no count; a skip counts as a win
//                    without the reward
//   stars            a won level keeps one to three stars; a skipped one keeps what it had
//   analytics        the progression reports in the order the game sends them: start with each
//                    level, complete on NEXT, fail on the fail screen (with the level reached) and
//                    on a replay, nothing else
//   one outcome      a level is never both lost and won: one kind of finish per scene, one finish
//                    screen, no confetti after a tear
//   tear             a limb tears only with the pulled rope at its limit and another near it
//   no error         nothing is logged at error level, the process does not crash
// The same seed plays the same session: the caller compares the state hashes it returns.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct RandomPlayOptions {
  std::string buildList;
  std::string dataDir;  // a fresh folder for settings and event logs
  uint64_t seed = 1;
  int steps = 40;       // player actions in the session
  bool verbose = false;  // print every step and what it did
};

struct RandomPlayFault {
  int step = -1;
  std::string invariant;  // which of the checks above failed
  std::string detail;
};

struct RandomPlayResult {
  int steps = 0;  // steps played (up to and including a faulty one)
  long long frames = 0;
  int levelsLoaded = 0, wins = 0, tears = 0, launches = 0;
  std::vector<uint64_t> hashes;  // the world's state hash after every step
  std::optional<RandomPlayFault> fault;  // the first check that failed; the session stops there
};

// Plays one session in this process. `onStep` is told each step's number before it is played
// (a parent watching a child process learns where a crash happened).
RandomPlayResult PlayRandomSession(const RandomPlayOptions& options, const std::function<void(int step)>& onStep = {});

}  // namespace tools
