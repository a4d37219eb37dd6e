#include "game/character/MemberTransform.h"

#include "engine/core/Engine.h"
#include "engine/physics/CharacterJoint.h"
#include "game/framework/InjectionTable.h"

namespace game::character {

void MemberTransform::Describe(engine::data::Kind<MemberTransform>& k) {
  k.Field("Type", &MemberTransform::Type);
  framework::Injection(k).Get("_joint", &MemberTransform::_joint);
}

void MemberTransform::Detach() {
  // The limb keeps its place in the hierarchy: its own dynamic body carries it away once the
  // joint is gone.
  if (_joint) engine::Destroy(_joint.Get());
}

}  // namespace game::character
