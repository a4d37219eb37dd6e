#pragma once
// CharacterMid: marks the character's turning centre.

#include "engine/core/Component.h"

namespace game::character {

class CharacterMid : public engine::Component {
 public:
  const char* KindName() const override { return "CharacterMid"; }
};

}  // namespace game::character
