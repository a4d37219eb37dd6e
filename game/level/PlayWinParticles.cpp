#include "game/level/PlayWinParticles.h"

#include "engine/anim/ParticleSystem.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/util/AccessibilitySettings.h"

#include <algorithm>

namespace game::level {

void PlayWinParticles::Describe(engine::data::Kind<PlayWinParticles>& k) {
  framework::Injection(k).GetChild("_particles", &PlayWinParticles::_particles);
}

void PlayWinParticles::OnSyncStart() { SignalBus->Sub<&PlayWinParticles::OnFinish>(this); }

void PlayWinParticles::OnFinish(const framework::FinishSignal& signal) {
  const bool first = !_finished;
  _finished = true;
  if (!first || !signal.IsWin) return;
  // Reduced motion keeps a quarter of each burst: the win still shows, without a storm.
  const bool reduced = util::AccessibilitySettings::IsReducedMotion();
  for (const auto& p : _particles)
    if (p) p->Play(reduced ? std::max(1, p->Count / 4) : p->Count);
}

}  // namespace game::level
