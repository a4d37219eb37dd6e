#pragma once
// Plays every particle system below it when the level is won (a quarter of the particles with
// reduced motion on); a lost level plays nothing. Only
// the scene's first finish counts: a win signal after a loss is no win.

#include <vector>

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace engine::anim {
class ParticleSystem;
}

namespace game::level {

class PlayWinParticles : public framework::InjectedMono {
 public:
  void OnSyncStart() override;

  const char* KindName() const override { return "PlayWinParticles"; }
  static void Describe(engine::data::Kind<PlayWinParticles>& k);

 private:
  void OnFinish(const framework::FinishSignal& signal);

  std::vector<engine::Ref<engine::anim::ParticleSystem>> _particles;
  bool _finished = false;
};

}  // namespace game::level
