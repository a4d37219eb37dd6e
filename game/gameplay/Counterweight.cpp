/*
 * Lets a weight hung below a winch reel in the winch's rope as it sinks. Start-up finds the winch
 * on the parent object, then its rope and cursor; after that each fixed step works through the
 * phases Held, Falling, Stalled, Landed and Done. A new press with a limb cuffed releases the
 * weight, and the distance it drops in a step is the length taken from the rope. Too much strain
 * either stalls it or tears off the limb and fires the losing finish signal. Landed and Done end
 * the stepping.
 */
#include "game/gameplay/Counterweight.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeCursor.h"
#include "game/character/AttachPoint.h"
#include "game/character/IKHandler.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/gameplay/Configs.h"
#include "game/gameplay/ExtensionMethods.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/KatushksSystem.h"
#include "game/gameplay/RopeHandler.h"
#include "game/gameplay/RopeHead.h"

namespace game::gameplay {

namespace {
// The limb follows the sixth rope particle counted from the head end, as in a held pull.
constexpr int kPathPoint = 5;
}  // namespace

void Counterweight::Describe(engine::data::Kind<Counterweight>& k) {
  (void)framework::Injection(k);
  k.Field("Mass", &Counterweight::Mass).Range(0.01f, 1000.0f);
  k.Field("DrumMass", &Counterweight::DrumMass).Range(0.0f, 1000.0f);
  k.Field("Floor", &Counterweight::Floor).Range(-100.0f, 100.0f);
  k.Field("Gravity", &Counterweight::Gravity).Range(0.0f, 100.0f);
  k.Field("Cord", &Counterweight::Cord);
}

void Counterweight::OnSyncStart() {
  engine::Transform* parent = GetTransform().Parent();
  _winch = parent ? parent->Owner().GetComponent<KatushkaHandler>() : nullptr;
  if (!_winch)
    throw engine::Error("Counterweight on \"" + GetSceneObject().Path() +
                        "\" must hang below a winch (an object with a KatushkaHandler)");
  engine::rope::Rope* rope = _winch->GetRope();
  _cursor = rope ? rope->GetSceneObject().GetComponentInChildren<engine::rope::RopeCursor>() : nullptr;
  if (!_cursor || !_winch->RopeHandler())
    throw engine::Error("Counterweight on \"" + GetSceneObject().Path() +
                        "\": its winch has no rope with a RopeCursor and a RopeHandler to reel");
  _winch->DrumDrivenByWeight = true;
  // Presses made before this point don't count: only a later change of the winch's counter
  // releases the weight.
  _presses = _winch->Presses;
  _path.reserve(256);
  if (Cord) {
    const engine::Transform& c = *Cord;
    // The cord's top end, fixed from here on: centre plus half height, so a centre at 3 with scale
    // 1 gives 4.
    _drumHeight = c.Position().y + c.LossyScale().y;
  }
  SignalBus->Sub<&Counterweight::OnFinish>(this);
}

// A win or a loss from anywhere stops the weight for good, since no step leaves Done.
void Counterweight::OnFinish(const framework::FinishSignal&) { _phase = Phase::Done; }

// Also the guard for the unchecked head, helper and rope handler dereferences in FixedUpdate and
// Reel, so it must pass earlier in the same step.
bool Counterweight::Cuffed() const {
  KatushkaHandler* w = _winch.Get();
  if (!w || !w->ActiveIKHelper || !w->GetRopeHead() || !w->GetRopeHead()->AttachedPoint) return false;
  if (w->State != KatushkaState::Attached && w->State != KatushkaState::Pull) return false;
  // The rope first tightens onto the limb; the weight is let go once it has.
  return w->RopeHandler() && !w->RopeHandler()->IsRoutineRunning();
}

void Counterweight::Reel(float length) {
  KatushkaHandler& w = *_winch;
  if (w.GetRope()) ExtensionMethods::GetRopePath(*w.GetRope(), _path);
  else _path.clear();
  character::AttachPoint* point = w.GetRopeHead()->AttachedPoint.Get();
  if (!_path.empty() && point) {
    // A path of four points gives index 3, its last.
    const int index = std::clamp(kPathPoint, 0, static_cast<int>(_path.size()) - 1);
    w.ActiveIKHelper->MoveAttach(point->Type, _path[static_cast<size_t>(index)]);
  }
  if (w.GetRope()) _cursor->ChangeLength(w.GetRope()->RestLength() - length);
  if (w.Katushks) w.Katushks->Pull(w);
}

void Counterweight::FixedUpdate() {
  if (_phase == Phase::Done || _phase == Phase::Landed || !_winch) return;
  if (_phase == Phase::Held) {
    const int presses = _winch->Presses;
    if (presses == _presses) return;
    // The press is used up even when the cuff isn't ready, so the player must press again after it
    // tightens.
    _presses = presses;
    if (!Cuffed()) return;
    _phase = Phase::Falling;
    _speed = 0.0f;
  }
  if (!Cuffed()) {
    // The head was taken off: the drum is caught again.
    _phase = Phase::Held;
    _speed = 0.0f;
    return;
  }
  KatushkaHandler& w = *_winch;
  const float limit = GeneralOf(*this).MaxRopeStrain;
  const float strain = w.RopeHandler()->RopeStrain();
  if (_phase == Phase::Stalled) {
    // Resuming needs a margin below the limit, or the weight would flicker between phases: with a
    // limit of 1.5 it waits for 1.35.
    if (strain > 0.9f * limit) return;
    _phase = Phase::Falling;
  }
  if (!(strain < limit)) {
    if (w.Katushks && w.Katushks->CheckRopesStrain()) {
      character::AttachPoint* point = w.GetRopeHead()->AttachedPoint.Get();
      if (point && w.ActiveIKHelper->Dismember(point->Type)) {
        _phase = Phase::Done;
        SignalBus->Fire(framework::FinishSignal(false, 0, false));
        return;
      }
    }
    _phase = Phase::Stalled;
    _speed = 0.0f;
    return;
  }
  const float dt = engine::Time::Get().deltaTime;  // the fixed step, inside a fixed step
  const float before = _speed;
  _speed += Acceleration() * dt;
  _fallTime += dt;
  // The mean of the step's speeds: exact for a constant acceleration.
  float drop = 0.5f * (before + _speed) * dt;
  engine::Transform& t = GetTransform();
  glm::vec3 p = t.Position();
  if (p.y - drop <= Floor) {
    drop = std::max(p.y - Floor, 0.0f);
    _phase = Phase::Landed;
    _speed = 0.0f;
  }
  // The rope takes in no more than brings it to its strain limit: there the load holds the weight.
  if (engine::rope::Rope* r = w.GetRope()) {
    // With a current length of 6 and a limit of 1.5 the rest length may not go below 4; from 4.2 a
    // drop of 0.5 is cut to 0.2. Stalled then replaces a Landed set above, so the weight can sink
    // on later.
    const float shortest = r->CurrentLength() / limit;
    if (r->RestLength() - drop < shortest) {
      drop = std::max(r->RestLength() - shortest, 0.0f);
      _phase = Phase::Stalled;
      _speed = 0.0f;
    }
  }
  p.y -= drop;
  t.SetPosition(p);
  _dropped += drop;
  DrawCord();
  // Comes after both cuts to the drop, so rope and weight move by the same length.
  Reel(drop);
}

void Counterweight::DrawCord() {
  engine::Transform* c = Cord.Get();
  if (!c) return;
  // Half the cord's length, in the weight's own units (the cylinder is 2 high at scale 1).
  const float half = 0.5f * (_drumHeight - GetTransform().Position().y) / std::max(GetTransform().LossyScale().y, 1e-6f);
  glm::vec3 scale = c->LocalScale();
  // With the drum at 4, the weight at 1 and its scale 0.5, half is 3: the cord spans 1 to 4 in the
  // world.
  scale.y = std::max(half, 0.0f);
  c->SetLocalScale(scale);
  glm::vec3 at = c->LocalPosition();
  at.y = half;
  c->SetLocalPosition(at);
}

}  // namespace game::gameplay
