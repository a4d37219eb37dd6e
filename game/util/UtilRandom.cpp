/*
 * Chooses the generator anew at each call; the fallback is seeded once per thread and then
 * continues its sequence.
 */
#include "game/util/UtilRandom.h"

#include <random>

#include "engine/core/Engine.h"

namespace game::util {

engine::Random& UtilRandom() {
  if (engine::Engine* engine = engine::Engine::Current()) return engine->GetRandom();
  thread_local engine::Random fallback(std::random_device{}());
  return fallback;
}

}  // namespace game::util
