/*
 * Rates a win, keeps the best rating per level in the settings and draws it as text. Keep and
 * Migrate both go through Stored and Key, so a level has one entry, named by its build index.
 */
#include "game/flow/LevelStars.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Settings.h"

namespace game::flow {

std::string LevelStars::Key(int buildIndex) { return "LevelStars" + std::to_string(buildIndex); }

int LevelStars::Rate(const LevelPlay& play) {
  int stars = kMax;
  // A fewest-ropes count or par of 0 means there is nothing to compare with, so that test costs no
  // star.
  if (play.fewestRopes > 0 && play.ropesUsed > play.fewestRopes) --stars;
  if (play.parSeconds > 0.0 && play.seconds > play.parSeconds) --stars;
  if (play.hinted) --stars;
  // A win is worth at least one star, which leaves 0 to mean that none is stored.
  return std::max(1, stars);
}

int LevelStars::Stored(const engine::Settings& settings, int buildIndex) {
  // A missing entry reads as 0, and a stored number out of range is pulled back into it.
  return std::clamp(settings.GetInt(Key(buildIndex), 0), 0, kMax);
}

int LevelStars::Keep(engine::Settings& settings, int buildIndex, int stars) {
  stars = std::clamp(stars, 1, kMax);
  const int stored = Stored(settings, buildIndex);
  // An equal or lower rating writes nothing and returns the one already stored.
  if (stars <= stored) return stored;
  settings.SetInt(Key(buildIndex), stars);
  return stars;
}

void LevelStars::Migrate(engine::Settings& settings, int levels) {
  const int version = settings.GetInt(kVersionKey, 1);
  if (version >= kVersion) return;
  engine::Settings::Batch batch(settings);
  // Levels below the one reached were won before stars were counted: how well is not known.
  const int reached = settings.GetInt("CurrentScene", 1);
  // With 5 reached, levels 1 to 4 count as finished; the cap stops at the last level of the build.
  const int finished = std::min(reached - 1, levels);
  // Levels that already have stars keep them.
  for (int level = 1; level <= finished; ++level)
    if (Stored(settings, level) == 0) settings.SetInt(Key(level), 1);
  settings.SetInt(kVersionKey, kVersion);
  if (finished > 0)
    engine::Log::Info("Progress: " + std::to_string(finished) + " levels finished before stars were counted get one star");
}

std::string LevelStars::Text(int stars) {
  std::string text;
  // The text is always kMax characters long, filled stars first.
  for (int i = 0; i < kMax; ++i) text += i < stars ? "\u2605" : "\u2606";
  return text;
}

}  // namespace game::flow
