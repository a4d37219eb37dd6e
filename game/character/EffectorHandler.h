#pragma once
// EffectorHandler: marks an object the character's IK pulls a limb end toward.

#include "engine/core/Component.h"
#include "engine/data/Registry.h"
#include "game/character/BodyPart.h"

namespace game::character {

class EffectorHandler : public engine::Component {
 public:
  BodyPart Type = BodyPart::LeftArm;  // authored: the limb whose end this object drives

  const char* KindName() const override { return "EffectorHandler"; }
  static void Describe(engine::data::Kind<EffectorHandler>& k) { k.Field("Type", &EffectorHandler::Type); }
};

}  // namespace game::character
