#pragma once
// IKHandler: a character's limb controller, on the character's root. At start-up it pairs every
// attach point with the effector object of the same limb. During a pull it eases the pulled
// limb's effector toward the rope and every other limb's effector back onto its own attach
// point; it forwards tear-off requests and tweens the effectors into a won level's pose.
//
// Effector heights are floored at -1.7 (the level's ground), so a rope never pulls a limb
// through the floor.

#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/character/AttachmentPointData.h"
#include "game/character/BodyPart.h"
#include "game/character/EffectorData.h"
#include "game/framework/InjectedMono.h"

namespace game::character {

class AttachPoint;
class CharacterHandler;
class DismembermentSystem;

class IKHandler : public framework::InjectedMono {
 public:
  static constexpr float kMinEffectorHeight = -1.7f;

  character::CharacterId CharacterId = character::CharacterId::C1;  // authored

  void OnSyncStart() override;

  // A new list of the character's attach points (hierarchy order).
  std::vector<AttachPoint*> AttachPoints() const;
  // The same into a list the caller keeps (no allocation once it has grown).
  void AttachPoints(std::vector<AttachPoint*>& out) const;
  // The limbs that have an effector entry, in the order they were paired.
  const std::vector<BodyPart>& Types() const { return _types; }
  // The limb's pairing; throws engine::Error when the limb has none.
  const EffectorData& Effector(BodyPart type) const;

  // One pull step: `type`'s effector toward `position`, every other limb's back to its point.
  void MoveAttach(BodyPart type, const glm::vec3& position);
  void MoveEffector(BodyPart type, const glm::vec3& position);
  void ResetEffector(BodyPart type);

  // The tear-off request; true when the tear-off starts.
  bool Dismember(BodyPart type);

  // Tweens the effectors into the target pose; a lone character then turns (isMultiple false).
  void SetFinalPosition(std::vector<AttachmentPointData> points, bool isMultiple);
  engine::Task AnimateFinalPosition(std::vector<AttachmentPointData> points, bool isMultiple);

  const char* KindName() const override { return "IKHandler"; }
  static void Describe(engine::data::Kind<IKHandler>& k);

 private:
  void Ease(BodyPart type, const glm::vec3& target, float speed);

  engine::Ref<DismembermentSystem> _dismemberment;
  engine::Ref<CharacterHandler> _character;
  std::vector<engine::Ref<AttachPoint>> _attachPoints;
  std::vector<BodyPart> _types;
  // Keyed by limb; a later pairing of the same limb replaces the entry in place.
  std::vector<std::pair<BodyPart, EffectorData>> _effectors;
};

}  // namespace game::character
