#pragma once
// How well each level was won: one to three stars, kept with the progress in the settings store
// under "LevelStars<build index>" (the best ever kept; absent: not won yet, or won by a skip).
//
// The progress layout carries a version, "ProgressVersion". A store from before stars existed
// has none: it still reads as it was ("CurrentScene", "TotalFinishedScenes" and the money are
// untouched), and every level it had already finished is given one star, so that a finished
// level never shows as unplayed. The migration runs once, in one commit.
//
// The rating: three stars for a win with no more ropes than the fewest that win (the level's
// solution), within the level's par time, without a hint; one star less for each that missed;
// at least one star for any win.

#include <string>

namespace engine {
class Settings;
}

namespace game::flow {

struct LevelPlay {
  int ropesUsed = 0;      // attachments the player made this try
  int fewestRopes = 0;    // the fewest that win (0: unknown, not counted against)
  double seconds = 0.0;   // game time from the tap to start to the win
  double parSeconds = 0.0;  // 0: no par, not counted against
  bool hinted = false;
};

class LevelStars {
 public:
  static constexpr const char* kVersionKey = "ProgressVersion";
  static constexpr int kVersion = 2;
  static constexpr int kMax = 3;

  static std::string Key(int buildIndex);
  static int Rate(const LevelPlay& play);
  // 0 when the level has no stars yet.
  static int Stored(const engine::Settings& settings, int buildIndex);
  // Keeps `stars` when better than what is stored; returns what is stored afterwards.
  static int Keep(engine::Settings& settings, int buildIndex, int stars);
  // Brings an older progress layout up to this one; `levels` is the number of levels (N - 1).
  static void Migrate(engine::Settings& settings, int levels);
  // The stars as the screens show them: "★★☆".
  static std::string Text(int stars);
};

}  // namespace game::flow
