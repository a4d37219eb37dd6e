#include "game/level/PlayWinParticles.h"

#include "engine/anim/ParticleSystem.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"

namespace game::level {

void PlayWinParticles::Describe(engine::data::Kind<PlayWinParticles>& k) {
  framework::Injection(k).GetChild("_particles", &PlayWinParticles::_particles);
}

void PlayWinParticles::OnSyncStart() { SignalBus->Sub<&PlayWinParticles::OnFinish>(this); }

void PlayWinParticles::OnFinish(const framework::FinishSignal& signal) {
  const bool first = !_finished;
  _finished = true;
  if (!first || !signal.IsWin) return;
  for (const auto& p : _particles)
    if (p) p->Play();
}

}  // namespace game::level
