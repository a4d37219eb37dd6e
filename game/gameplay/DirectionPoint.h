#pragma once
// DirectionPoint: copies a body's mass and drags onto its own body, or puts its own body back to
// a plain dynamic one. Nothing in the game calls it; it is kept for levels that want it.

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "engine/physics/Rigidbody.h"
#include "game/framework/InjectedMono.h"

namespace game::gameplay {

class DirectionPoint : public framework::InjectedMono {
 public:
  engine::Ref<engine::physics::Rigidbody> Rigidbody;

  void Attach(engine::physics::Rigidbody& body);
  void Detach();

  const char* KindName() const override { return "DirectionPoint"; }
  static void Describe(engine::data::Kind<DirectionPoint>& k);
};

}  // namespace game::gameplay
