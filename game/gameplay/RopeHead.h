#pragma once
// RopeHead: the free end of a winch's rope, a small body with a cuff that the player drags.
// Released close enough (in x and y) to the closest attach point, when that point is free, the
// head flies onto it, clamps its cuff and hands its winch the character's limb controller;
// released anywhere else it falls and its rope reels it home.
//
// Drag plane: the head moves in the plane z = its start z, toward the world point under the
// pointer at the head's own depth, at RopeHeadSpeed x the fixed physics step per frame.

#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace engine {
class Transform;
}
namespace engine::physics {
class Rigidbody;
}
namespace engine::render {
class Camera;
}
namespace game::character {
class AttachPoint;
}

namespace game::gameplay {

class HandcuffHandler;
class KatushkaHandler;
class RopeHandler;

class RopeHead : public framework::InjectedMono {
 public:
  // The head's own body: kinematic while dragged, cuffed or at rest, dynamic while falling back.
  engine::Ref<engine::physics::Rigidbody> Rigidbody;
  // The attach point the head is cuffed to, or none.
  engine::Ref<character::AttachPoint> AttachedPoint;
  engine::Ref<gameplay::RopeHandler> RopeHandler;
  engine::Ref<KatushkaHandler> Katushka;

  void OnSyncStart() override;

  void StartMove();
  void Move();
  void EndMove();
  // On a won level: a cuffed head lets go and reels home.
  void DetachAndReset();
  // 0.3 s tweens back to the start position and rotation; state, point and parent stay.
  void ResetPosition();

  const glm::vec3& StartPosition() const { return _startPosition; }
  const glm::vec3& StartRotation() const { return _startRotation; }
  engine::Transform* StartParent() const { return _startParent.Get(); }
  const std::vector<engine::Ref<character::AttachPoint>>& Candidates() const { return _attachPoints; }
  HandcuffHandler* Handcuff() const { return _handcuffHandler.Get(); }

  const char* KindName() const override { return "RopeHead"; }
  static void Describe(engine::data::Kind<RopeHead>& k);

 private:
  void OnFinish(const framework::FinishSignal& signal);
  // The delayed part of a cuffing: the head becomes a child of its point, keeping its place.
  void ParentToAttachedPoint();
  void SetKinematic(bool kinematic);

  engine::Ref<HandcuffHandler> _handcuffHandler;
  std::vector<engine::Ref<character::AttachPoint>> _attachPoints;
  glm::vec3 _startRotation{0.0f};
  glm::vec3 _startPosition{0.0f};
  // Where the head rests on its winch and where the winch stood then: a winch that travels
  // takes its head home to where the winch is now.
  glm::vec3 _startLocalPosition{0.0f};
  glm::vec3 _startParentPosition{0.0f};
  engine::Ref<engine::render::Camera> _camera;
  engine::Ref<engine::Transform> _startParent;
};

}  // namespace game::gameplay
