#pragma once
// MemberTransform: a limb that is jointed to the rest of the body (one per limb).

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/character/BodyPart.h"
#include "game/framework/InjectedMono.h"

namespace engine::physics {
class CharacterJoint;
}

namespace game::character {

class MemberTransform : public framework::InjectedMono {
 public:
  BodyPart Type = BodyPart::LeftArm;  // authored

  // Tears the limb off: the joint that holds it to the body goes.
  void Detach();
  engine::physics::CharacterJoint* Joint() const { return _joint.Get(); }

  const char* KindName() const override { return "MemberTransform"; }
  static void Describe(engine::data::Kind<MemberTransform>& k);

 private:
  engine::Ref<engine::physics::CharacterJoint> _joint;
};

}  // namespace game::character
