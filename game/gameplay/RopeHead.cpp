/*
 * Takes a rope's end from the grab through the drag to either a cuffed point or the way home.
 * SystemInput calls StartMove on the press, Move in frames while it is held and EndMove on the
 * release, which picks one of the two outcomes. The rope's length is left to RopeHandler: each
 * stage here starts the matching routine, and the reel-back calls ResetPosition when it ends.
 * AttachedPoint and the winch's State carry the result between calls, and both decide whether
 * there is a cuff to undo.
 */
#include "game/gameplay/RopeHead.h"

#include <glm/geometric.hpp>

#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tweens.h"
#include "game/character/AttachPoint.h"
#include "game/framework/Callback.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/framework/WaitSystem.h"
#include "game/gameplay/Configs.h"
#include "game/gameplay/ExtensionMethods.h"
#include "game/gameplay/HandcuffHandler.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/RopeHandler.h"
#include "game/util/VectorExtensionMethods.h"

namespace game::gameplay {

using util::VectorExtensionMethods;

namespace {
// Both the flight tween and the wait before parenting use this time, so the head changes parent as
// its flight ends.
constexpr float kFlyInTime = 0.4f;
constexpr float kResetTime = 0.3f;

// A target within maxDelta is returned as it is, so the head never overshoots and jitters: with
// maxDelta 2, a target 5 away gives a point 2 along the way, one 1 away is reached exactly.
glm::vec3 MoveTowards(const glm::vec3& current, const glm::vec3& target, float maxDelta) {
  const glm::vec3 d = target - current;
  const float length = glm::length(d);
  if (length <= maxDelta || length == 0.0f) return target;
  return current + d / length * maxDelta;
}
}  // namespace

void RopeHead::Describe(engine::data::Kind<RopeHead>& k) {
  framework::Injection(k)
      .Get("Rigidbody", &RopeHead::Rigidbody)
      .GetChild("_handcuffHandler", &RopeHead::_handcuffHandler)
      .Find("_attachPoints", &RopeHead::_attachPoints);
}

void RopeHead::OnSyncStart() {
  engine::Transform& t = GetTransform();
  _camera = engine::render::Camera::Main();
  _startPosition = t.Position();
  _startRotation = t.EulerAngles();
  _startParent = t.Parent();
  _startLocalPosition = t.LocalPosition();
  if (t.Parent()) _startParentPosition = t.Parent()->Position();
  SignalBus->Sub<&RopeHead::OnFinish>(this);
}

void RopeHead::OnFinish(const framework::FinishSignal& signal) {
  if (signal.IsWin) DetachAndReset();
}

void RopeHead::SetKinematic(bool kinematic) {
  if (Rigidbody) Rigidbody->SetIsKinematic(kinematic);
}

// State must be read before it becomes Move, since only Attached means there is a cuff to undo.
// Clearing AttachedPoint also makes a parenting still waiting from the last cuffing do nothing.
void RopeHead::StartMove() {
  if (AttachedPoint && Katushka && Katushka->State == KatushkaState::Attached) {
    AttachedPoint->Detach();
    GetTransform().SetParent(_startParent.Get(), true);
    if (_handcuffHandler) _handcuffHandler->Open();
  }
  AttachedPoint = nullptr;
  if (Katushka) Katushka->State = KatushkaState::Move;
  if (RopeHandler) RopeHandler->StartLen();
  if (Katushka) Katushka->ActiveIKHelper = nullptr;
}

void RopeHead::Move() {
  engine::render::Camera* camera = _camera ? _camera.Get() : engine::render::Camera::Main();
  if (!camera) return;
  engine::Transform& t = GetTransform();
  const glm::vec3 position = t.Position();
  const float depth = camera->WorldToScreenPoint(position).z;
  const glm::vec2 pointer = engine::Input::Get().MousePosition();
  glm::vec3 target = camera->ScreenToWorldPoint(glm::vec3(pointer, depth));
  // Start z replaces the unprojected one, so dragging cannot carry the head nearer or farther in
  // z.
  target = VectorExtensionMethods::SetZ(target, _startPosition.z);
  const float step = GeneralOf(*this).RopeHeadSpeed * engine::Time::Get().fixedDeltaTime;
  t.SetPosition(MoveTowards(position, target, step));
}

void RopeHead::EndMove() {
  const GeneralConfigs& c = GeneralOf(*this);
  // Only the closest point is considered: if it is taken, the head falls even when a free one lies
  // slightly farther off.
  character::AttachPoint* point = ExtensionMethods::GetClosestAttachmentPoint(_attachPoints, GetTransform());
  const bool attaches =
      point && point->IsFree &&
      glm::distance(VectorExtensionMethods::ToVector2(point->Position()),
                    VectorExtensionMethods::ToVector2(GetTransform().Position())) <= c.MinAttachDistance;
  if (!attaches) {
    SetKinematic(false);
    if (RopeHandler) RopeHandler->StartReset();
    return;
  }
  if (RopeHandler) RopeHandler->StartShort();
  AttachedPoint = point;
  // The body must be kinematic here, or gravity and the rope would work against the tween.
  SetKinematic(true);
  engine::tween::Tweens::Move(GetTransform(), point->Position(), kFlyInTime);
  WaitSystem->WaitRoutine(kFlyInTime, framework::Callback::Bind<&RopeHead::ParentToAttachedPoint>(this));
  if (Katushka) Katushka->State = KatushkaState::Attached;
  point->Attach(this);
  if (Katushka) Katushka->ActiveIKHelper = point->Character;
  SignalBus->Fire(framework::OnAttachRope(false));
  if (_handcuffHandler) _handcuffHandler->Close();
}

void RopeHead::ParentToAttachedPoint() {
  if (!AttachedPoint) return;
  GetTransform().SetParent(&AttachedPoint->GetTransform(), true);
}

// The state test keeps a head already reeling home from detaching twice, because AttachedPoint is
// not cleared here.
void RopeHead::DetachAndReset() {
  if (!Katushka || !AttachedPoint) return;
  if (Katushka->State != KatushkaState::Attached && Katushka->State != KatushkaState::Pull) return;
  AttachedPoint->Detach();
  GetTransform().SetParent(_startParent.Get(), true);
  if (_handcuffHandler) _handcuffHandler->Open();
  SetKinematic(false);
  if (RopeHandler) RopeHandler->StartReset();
  Katushka->ActiveIKHelper = nullptr;
}

void RopeHead::ResetPosition() {
  engine::Transform& t = GetTransform();
  // The reel-back ends in a frame in which the head has already moved on its rope: the way home
  // starts with the next frame, so no frame carries both moves.
  const float oneFrame = engine::Time::Get().deltaTime;
  engine::Transform* parent = _startParent.Get();
  // If the winch went from x = 0 to x = 5, the stored world position would be 5 units behind it,
  // so the local offset is used instead.
  if (parent && t.Parent() == parent && parent->Position() != _startParentPosition)
    engine::tween::Tweens::LocalMove(t, _startLocalPosition, kResetTime).SetDelay(oneFrame);
  else
    engine::tween::Tweens::Move(t, _startPosition, kResetTime).SetDelay(oneFrame);
  engine::tween::Tweens::Rotate(t, engine::EulerToQuat(_startRotation), kResetTime).SetDelay(oneFrame);
}

}  // namespace game::gameplay
