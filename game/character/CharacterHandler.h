#pragma once
// CharacterHandler: turns a lone character about its middle after a won level's final pose,
// until the level is left.

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace game::character {

class CharacterMid;

class CharacterHandler : public framework::InjectedMono {
 public:
  // Starts a turn; a second start turns the character twice as fast.
  void StartRotate();

  const char* KindName() const override { return "CharacterHandler"; }
  static void Describe(engine::data::Kind<CharacterHandler>& k);

 private:
  // Turns about the vertical axis through the middle as it stood when the turn began.
  engine::Task RotateCharacter();

  engine::Ref<CharacterMid> _characterMid;
};

}  // namespace game::character
