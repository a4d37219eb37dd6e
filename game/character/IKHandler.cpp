/*
 * Start-up builds a table from limb to attach point and effector, and everything after it works
 * through that table. A pull step enters at MoveAttach, which sends each listed limb to
 * MoveEffector or ResetEffector; both end in Ease, where the effector object itself is moved. The
 * final pose bypasses Ease and tweens the same transforms directly. Pairing has to run first,
 * because Effector throws for a limb it has no entry for.
 */
#include "game/character/IKHandler.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/tween/Tweens.h"
#include "game/character/AttachPoint.h"
#include "game/character/CharacterHandler.h"
#include "game/character/DismembermentSystem.h"
#include "game/character/EffectorHandler.h"
#include "game/framework/InjectionTable.h"
#include "game/gameplay/Configs.h"

namespace game::character {

void IKHandler::Describe(engine::data::Kind<IKHandler>& k) {
  k.Field("CharacterId", &IKHandler::CharacterId);
  framework::Injection(k)
      .Get("_dismemberment", &IKHandler::_dismemberment)
      .Get("_character", &IKHandler::_character);
}

void IKHandler::OnSyncStart() {
  engine::SceneObject& root = GetSceneObject();
  _attachPoints.clear();
  for (AttachPoint* p : root.GetComponentsInChildren<AttachPoint>(false)) _attachPoints.emplace_back(p);
  const std::vector<EffectorHandler*> effectors = root.GetComponentsInChildren<EffectorHandler>(false);

  // The first effector of the matching limb is taken. If two attach points share a limb, the later
  // one in the list owns the entry, though both stay in _attachPoints and both get their Character
  // set.
  for (const auto& ref : _attachPoints) {
    AttachPoint* point = ref.Get();
    if (!point) continue;
    point->Character = this;
    auto match = std::find_if(effectors.begin(), effectors.end(),
                              [point](EffectorHandler* e) { return e->Type == point->Type; });
    if (match == effectors.end())
      throw engine::Error("IKHandler on \"" + root.Path() + "\": attach point \"" + point->GetSceneObject().Path() +
                          "\" is a " + BodyPartName(point->Type) + " and the character has no EffectorHandler of that limb");
    EffectorData data{engine::Ref<AttachPoint>(point), engine::Ref<EffectorHandler>(*match)};
    auto entry = std::find_if(_effectors.begin(), _effectors.end(), [point](const auto& e) { return e.first == point->Type; });
    if (entry != _effectors.end()) entry->second = data;
    else _effectors.emplace_back(point->Type, data);
  }
  // Rebuilt from the finished table, so each limb listed here has an entry and MoveAttach can look
  // it up without a throw.
  _types.clear();
  for (const auto& e : _effectors) _types.push_back(e.first);
}

std::vector<AttachPoint*> IKHandler::AttachPoints() const {
  std::vector<AttachPoint*> out;
  AttachPoints(out);
  return out;
}

void IKHandler::AttachPoints(std::vector<AttachPoint*>& out) const {
  out.clear();
  for (const auto& p : _attachPoints)
    if (p) out.push_back(p.Get());
}

const EffectorData& IKHandler::Effector(BodyPart type) const {
  for (const auto& e : _effectors)
    if (e.first == type) return e.second;
  throw engine::Error("IKHandler on \"" + GetSceneObject().Path() + "\" has no effector for the " + BodyPartName(type));
}

// A limb with no entry is not pulled and raises no error here; the paired limbs simply ease back.
void IKHandler::MoveAttach(BodyPart type, const glm::vec3& position) {
  for (BodyPart t : _types) {
    if (t == type) MoveEffector(type, position);
    else ResetEffector(t);
  }
}

void IKHandler::Ease(BodyPart type, const glm::vec3& target, float speed) {
  const EffectorData& data = Effector(type);
  if (!data.EffectorHandler) return;
  engine::Transform& effector = data.EffectorHandler->GetTransform();
  const glm::vec3 c = effector.Position();
  glm::vec3 p = target;
  // Only the target is floored: a target at y -2.5 becomes -1.7, while an effector already lower
  // climbs back gradually.
  if (static_cast<double>(p.y) < -1.7) p.y = kMinEffectorHeight;
  // Effectors are eased a step of a pull at a time, and a pull steps with the ropes: its time is
  // the fixed step.
  const float k = std::clamp(speed * engine::Time::Get().fixedDeltaTime, 0.0f, 1.0f);
  // Moves a share k of the remaining distance. With speed 5 and a 0.02 s step, k is 0.1: an
  // effector 2 units away moves 0.2, then 0.18. The clamp to 1 prevents overshooting.
  effector.SetPosition(c + (p - c) * k);
}

void IKHandler::MoveEffector(BodyPart type, const glm::vec3& position) {
  Ease(type, position, gameplay::GeneralOf(*this).MoveAttachemntSpeed);
}

void IKHandler::ResetEffector(BodyPart type) {
  const EffectorData& data = Effector(type);
  if (!data.AttachPoint) return;
  Ease(type, data.AttachPoint->Position(), gameplay::GeneralOf(*this).ResetAttachMentSpeed);
}

bool IKHandler::Dismember(BodyPart type) { return _dismemberment && _dismemberment->Dismember(type); }

void IKHandler::SetFinalPosition(std::vector<AttachmentPointData> points, bool isMultiple) {
  StartTask(AnimateFinalPosition(std::move(points), isMultiple));
}

// These targets skip the height floor that Ease applies.
engine::Task IKHandler::AnimateFinalPosition(std::vector<AttachmentPointData> points, bool isMultiple) {
  const float time = gameplay::GeneralOf(*this).FinalPositionSetTime;
  for (const AttachmentPointData& entry : points) {
    const EffectorData& data = Effector(entry.Type);
    if (data.EffectorHandler) engine::tween::Tweens::Move(data.EffectorHandler->GetTransform(), entry.Position, time);
  }
  // Waits as long as the tweens last, so the turn starts once the limbs have had time to arrive.
  co_await engine::WaitSeconds(time);
  if (!isMultiple && _character) _character->StartRotate();
}

}  // namespace game::character
