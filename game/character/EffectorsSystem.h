#pragma once
// EffectorsSystem: marks the object that groups a character's effector objects. Nothing looks
// it up; it keeps the character's layout readable in the scene.

#include "engine/core/Component.h"

namespace game::character {

class EffectorsSystem : public engine::Component {
 public:
  const char* KindName() const override { return "EffectorsSystem"; }
};

}  // namespace game::character
