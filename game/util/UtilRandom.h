#pragma once
// The random numbers the utility helpers draw: the running engine's seeded generator, so a run
// with the same seed picks the same items; a generator of its own when no engine runs.

#include "engine/core/Random.h"

namespace game::util {

engine::Random& UtilRandom();

}  // namespace game::util
