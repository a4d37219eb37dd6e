#include "game/gameplay/RopeHandler.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeAttachment.h"
#include "engine/rope/RopeCursor.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/WaitSystem.h"
#include "game/gameplay/Configs.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/RopeHead.h"
#include "game/gameplay/RopeStrainColor.h"
#include "game/util/FloatExtensionMethods.h"

namespace game::gameplay {

using util::FloatExtensionMethods;

namespace {
// The length routines and the pull step with the rope, once per fixed step, and each step's change
// is its rate times the fixed step: a frame's change is spread over the frame's fixed steps, so the
// rope meets the same changes at 20 frames a second as at 144. (Changed once a frame, a slow frame
// would take a whole frame's rope in between two steps of the simulation.)
float Dt() { return engine::Time::Get().fixedDeltaTime; }

// A rest length this much under the one at the strain limit reads as the limit reached, whatever
// the rounding of the division.
constexpr float kPastTheLimit = 1.0f - 1e-5f;
// The strain a reel-back pulls its head home with, at most.
constexpr float kReelStrain = 1.05f;
// A reel-back takes in nothing while its head flies faster than this, units per second (a head
// swinging round a box or off a limb): the winch lets the swing pass instead of whipping it on.
constexpr float kReelHeadSpeed = 6.0f;

void SetKinematic(RopeHead* head, bool kinematic) {
  if (head && head->Rigidbody) head->Rigidbody->SetIsKinematic(kinematic);
}
}  // namespace

void RopeHandler::Describe(engine::data::Kind<RopeHandler>& k) {
  framework::Injection(k)
      .GetChild("_cursor", &RopeHandler::_cursor)
      .GetChild("_attachments", &RopeHandler::_attachments)
      .GetChild("_head", &RopeHandler::_head)
      .GetChild("_rope", &RopeHandler::_rope)
      .GetChild("_strainColor", &RopeHandler::_strainColor);
}

void RopeHandler::OnSyncStart() {
  if (_head) _head->RopeHandler = this;
}

void RopeHandler::RequireRope() const {
  if (!_rope || !_cursor)
    throw engine::Error("RopeHandler on \"" + GetSceneObject().Path() + "\" needs a Rope and a RopeCursor below it");
}

float RopeHandler::Length() const { return _rope->CurrentLength(); }
float RopeHandler::Rest() const { return _rope->RestLength(); }
void RopeHandler::SetRest(float length) { _cursor->ChangeLength(length); }

float RopeHandler::RopeStrain() const {
  RequireRope();
  return _rope->CurrentLength() / _rope->RestLength();
}

void RopeHandler::StartLen() {
  RequireRope();
  _frameTask = WaitSystem->SwitchRoutine(_frameTask, [this] { return LenRopeCor(); });
}

void RopeHandler::StartShort() {
  RequireRope();
  _frameTask = WaitSystem->SwitchRoutine(_frameTask, [this] { return ShortRopeCor(); });
}

void RopeHandler::StartReset() {
  RequireRope();
  // The state changes before the reel starts; ResetRopeCor sets it to Wait when the rope is in.
  if (Katushka) Katushka->State = KatushkaState::Reset;
  _frameTask = WaitSystem->SwitchRoutine(_frameTask, [this] { return ResetRopeCor(); });
}

// The routines run on the wait service, which may outlive this component: each resumes only
// while the component and its rope are still there.

engine::Task RopeHandler::LenRopeCor() {
  engine::Ref<RopeHandler> self(this);
  SetKinematic(_head.Get(), true);
  for (;;) {
    if (!_rope || !_cursor) co_return;
    const GeneralConfigs& c = GeneralOf(*this);
    const float strain = RopeStrain();
    const float length = Length();
    const float rest = Rest();
    // Paying out lands the rope no slacker than the middle of its band: a step of rope is often
    // wider than the band itself (a long rope paying out at the full rate), and a rope stepped
    // across it saws in and out round whatever it lies over, every frame.
    const float settled = length / (0.5f * (c.ElongationSrain + c.ShorteningSrain));
    if (strain > c.ElongationSrain && length > 1.0f) {
      const float out = rest + Dt() * c.ElongationSpeed * FloatExtensionMethods::Clamp(strain, 0.5f, 2.0f);
      SetRest(std::max(rest, std::min(out, settled)));
    } else if (strain < c.ShorteningSrain && rest > c.MinRopeLength) {
      SetRest(std::max(rest - Dt() * c.ShorteningSpeed, c.MinRopeLength));
    }
    co_await engine::NextFixedStep();
    if (!self) co_return;
  }
}

engine::Task RopeHandler::ShortRopeCor() {
  engine::Ref<RopeHandler> self(this);
  for (;;) {
    if (!_rope || !_cursor) co_return;
    if (!(static_cast<double>(RopeStrain()) < 1.3)) co_return;
    SetRest(Rest() - Dt() * GeneralOf(*this).ResetRopeSpeed);
    co_await engine::NextFixedStep();
    if (!self) co_return;
  }
}

void RopeHandler::LetOutStrain() {
  if (_rope && _rope->CurrentLength() > _rope->RestLength()) _rope->LetOutStrain();
}

engine::Task RopeHandler::ResetRopeCor() {
  engine::Ref<RopeHandler> self(this);
  LetOutStrain();
  SetKinematic(_head.Get(), false);
  bool stepped = false;
  glm::vec3 headWas(0.0f);
  for (;;) {
    if (!_rope || !_cursor) co_return;
    const GeneralConfigs& c = GeneralOf(*this);
    const float rest = Rest();
    const float length = Length();
    if (!(rest > c.MinRopeLength && length > 1.0f)) break;
    // The rope takes in no faster than it follows: a rope that lies over a winch's box or across
    // a body drags over it slowly, and shortening it at the full rate would stretch it far past
    // its length and fling the head round the box in one frame when it slips. So a step takes in
    // no more than leaves the rope at kReelStrain, and none while the head still swings faster
    // than kReelHeadSpeed.
    const glm::vec3 at = _head ? _head->GetTransform().Position() : glm::vec3(0.0f);
    const bool flying = stepped && glm::distance(at, headWas) > kReelHeadSpeed * Dt();
    headWas = at;
    if (!flying) SetRest(std::max(rest - Dt() * c.ResetRopeSpeed, std::min(rest, length / kReelStrain)));
    co_await engine::NextFixedStep();
    if (!self) co_return;
    stepped = true;
  }
  // Home is reached in a fixed step; the head goes home with the frame that follows it, where
  // tweens and the rest of the game run. A reel-back with nothing to reel ends within its start.
  if (stepped) {
    co_await engine::NextFrame();
    if (!self) co_return;
  }
  if (Katushka) Katushka->State = KatushkaState::Wait;
  SetKinematic(_head.Get(), true);
  if (_head) _head->ResetPosition();
  co_await engine::NextFrame();
}

void RopeHandler::Pull() {
  RequireRope();
  const GeneralConfigs& c = GeneralOf(*this);
  const float s = RopeStrain();
  float f = 1.0f;
  if (s < 1.2f) f = (2.0f - FloatExtensionMethods::Clamp(s, 1.0f, 1.9f)) * c.PullStrainCoefficient;
  const float length = Length();
  if (length > 0.5f) {
    // The step that takes the rope to its strain limit takes in only what brings it there. A
    // short rope held fast goes up by half a strain and more in one step, and where that step
    // lands would decide how hard the limit pulls: a pull that starts a frame later, at another
    // frame rate, would stop at 3.5 where this one stops at 3.0.
    const float rest = Rest();
    const float atLimit = std::min(rest, length / c.MaxRopeStrain * kPastTheLimit);
    SetRest(std::max(rest - f * (Dt() * c.PullSpeed), atLimit));
    if (_strainColor) _strainColor->UpdateColor(s);
  }
}

void RopeHandler::RecalculateRope() {
  RequireRope();
  const GeneralConfigs& c = GeneralOf(*this);
  const float s = RopeStrain();
  // The 0.9 bound is the one CheckRopesStrain counts by, so a rope counted there gives way here at
  // five times PullSpeed, provided it is longer than 1.
  if (s > 0.9f * c.MaxRopeStrain && Length() > 1.0f) {
    SetRest(Rest() + Dt() * c.PullSpeed * 5.0f);
  } else if (s < 1.3f && Rest() > c.MinRopeLength) {
    // Slack is taken in at one length unit per second, whatever the configured speeds.
    SetRest(Rest() - Dt());
  }
  // The strain is read again because s dates from before the rest length changed.
  if (_strainColor) _strainColor->UpdateColor(RopeStrain());
}

}  // namespace game::gameplay
