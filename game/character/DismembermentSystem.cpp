#include "game/character/DismembermentSystem.h"

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/ik/FullBodyIK.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Rigidbody.h"
#include "game/character/AttachPoint.h"
#include "game/character/MemberSkin.h"
#include "game/character/MemberTransform.h"
#include "game/framework/InjectionTable.h"
#include "game/gameplay/RopeHandler.h"
#include "game/gameplay/RopeHead.h"
#include "game/util/ComponentExtensionMethods.h"

namespace game::character {

void DismembermentSystem::Describe(engine::data::Kind<DismembermentSystem>& k) {
  framework::Injection(k)
      .Get("_animator", &DismembermentSystem::_animator)
      .Get("_ikSolver", &DismembermentSystem::_ikSolver)
      .GetChild("_rigidbodies", &DismembermentSystem::_rigidbodies)
      .GetChild("_membersTransform", &DismembermentSystem::_membersTransform)
      .GetChild("_membersSkins", &DismembermentSystem::_membersSkins)
      .GetChild("_attachments", &DismembermentSystem::_attachments);
}

bool DismembermentSystem::Dismember(BodyPart type) {
  int cuffed = 0;
  for (const auto& a : _attachments)
    if (a && !a->IsFree) ++cuffed;
  if (cuffed < 2) return false;
  StartTask(DismemberCor(type));
  return true;
}

engine::Task DismembermentSystem::DismemberCor(BodyPart type) {
  engine::Ref<MemberTransform> member;
  engine::Ref<MemberSkin> skin;
  for (const auto& m : _membersTransform)
    if (m && m->Type == type) {
      member = m;
      break;
    }
  for (const auto& s : _membersSkins)
    if (s && s->Type == type) {
      skin = s;
      break;
    }
  if (!member || !skin)
    throw engine::Error("DismembermentSystem on \"" + GetSceneObject().Path() + "\": the " + BodyPartName(type) +
                        " has no MemberTransform or no MemberSkin to tear off");
  co_await engine::NextFrame();

  if (_animator) _animator->SetEnabled(false);
  if (_ikSolver) _ikSolver->SetEnabled(false);
  co_await engine::NextFrame();

  for (const auto& a : _attachments) {
    if (!a || a->IsFree || !a->AttachedHead) continue;
    gameplay::RopeHead& head = *a->AttachedHead;
    head.GetTransform().SetParent(nullptr, true);
    auto* joint = util::ComponentExtensionMethods::AddComponent<engine::physics::CharacterJoint>(head);
    joint->SetConnectedBody(a->Rigidbody());
    // The cuff is clamped around the wrist or ankle: it turns with the limb. Left free to turn in
    // a cone about its centre (nothing else touches its turn) it rattled against the cone's limits
    // at several turns a second and shook the hanging ragdoll with it.
    joint->SetTwistLimits(0.0f, 0.0f);
    joint->SetSwingLimits(0.0f, 0.0f);
    if (head.Rigidbody) head.Rigidbody->SetIsKinematic(false);
    // The rope stretched by the pull lets its strain out rather than snapping the limb to it.
    if (head.RopeHandler) head.RopeHandler->LetOutStrain();
  }
  co_await engine::NextFrame();

  for (const auto& body : _rigidbodies)
    if (body) body->SetIsKinematic(false);
  co_await engine::NextFrame();

  if (member && skin) {
    engine::SceneObject& limb = member->GetSceneObject();
    if (!limb.Children().empty()) skin->GetTransform().SetParent(&limb.Children().front()->GetTransform(), true);
    skin->GetTransform().SetLocalPosition(glm::vec3(0.0f));
    skin->ResetMesh();
  }
  co_await engine::NextFrame();

  co_await engine::NextFrame();

  if (member) member->Detach();
}

}  // namespace game::character
