#pragma once
// DismembermentSystem: tears a limb off a character held by at least two ropes. Spread over
// seven frames, the character stops being animated and IK-posed, every cuffed rope head is
// jointed to the body part it holds, every body turns dynamic, the torn limb's skin becomes a
// rigid mesh hanging from the limb, and the joint holding the limb goes: a ragdoll hanging on
// its ropes. There is no way back within the level.

#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/character/BodyPart.h"
#include "game/framework/InjectedMono.h"

namespace engine::anim {
class Animator;
}
namespace engine::ik {
class FullBodyIK;
}
namespace engine::physics {
class Rigidbody;
}

namespace game::character {

class AttachPoint;
class MemberSkin;
class MemberTransform;

class DismembermentSystem : public framework::InjectedMono {
 public:
  // False (and nothing happens) when fewer than two rope heads are cuffed to the character.
  bool Dismember(BodyPart type);

  const char* KindName() const override { return "DismembermentSystem"; }
  static void Describe(engine::data::Kind<DismembermentSystem>& k);

 private:
  engine::Task DismemberCor(BodyPart type);

  engine::Ref<engine::anim::Animator> _animator;
  engine::Ref<engine::ik::FullBodyIK> _ikSolver;
  std::vector<engine::Ref<engine::physics::Rigidbody>> _rigidbodies;
  std::vector<engine::Ref<MemberTransform>> _membersTransform;
  std::vector<engine::Ref<MemberSkin>> _membersSkins;
  std::vector<engine::Ref<AttachPoint>> _attachments;
};

}  // namespace game::character
