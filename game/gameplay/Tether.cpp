#include "game/gameplay/Tether.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "game/character/AttachPoint.h"
#include "game/character/IKHandler.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/RopeHead.h"

namespace game::gameplay {

void Tether::Describe(engine::data::Kind<Tether>& k) {
  (void)framework::Injection(k);
  k.Field("Limb", &Tether::Limb);
  k.Field("Mass", &Tether::Mass).Range(0.01f, 1000.0f);
  k.Field("HeadMass", &Tether::HeadMass).Range(0.01f, 1000.0f);
}

void Tether::OnSyncStart() {
  const std::string where = "Tether on \"" + GetSceneObject().Path() + "\"";
  _winch = GetSceneObject().GetComponent<KatushkaHandler>();
  if (!_winch) throw engine::Error(where + " must sit on a winch (an object with a KatushkaHandler)");
  if (!Limb) throw engine::Error(where + " needs Limb: the attach point of the limb the winch is strapped to");
  _point = Limb->Owner().GetComponent<character::AttachPoint>();
  if (!_point)
    throw engine::Error(where + ": its Limb \"" + Limb->Owner().Path() + "\" has no AttachPoint");
  if (!_point->Character)
    throw engine::Error(where + ": its Limb \"" + Limb->Owner().Path() + "\" belongs to no character (no IKHandler)");
  if (!_point->IsFree)
    throw engine::Error(where + ": its Limb \"" + Limb->Owner().Path() + "\" is already taken");
  if (GetTransform().IsChildOf(&_point->GetTransform()))
    throw engine::Error(where + " must not sit below its own Limb");
  // The carrying limb holds the winch, so no head can go on it.
  _point->IsFree = false;
  _winch->Tether = this;
  _offset = GetTransform().Position() - _point->Position();
  SignalBus->Sub<&Tether::OnFinish>(this);
}

void Tether::OnFinish(const framework::FinishSignal& signal) {
  if (!signal.IsWin) _lost = true;
}

void Tether::Follow() {
  if (_lost || !_point) return;
  GetTransform().SetPosition(_point->Position() + _offset);
}

// The rope's anchor meets the limb where it was last posed in every fixed step; the frame's
// update puts the winch there as well in a frame that had no fixed step.
void Tether::FixedUpdate() { Follow(); }
void Tether::Update() { Follow(); }

void Tether::DrawTogether() {
  KatushkaHandler& w = *_winch;
  RopeHead* head = w.GetRopeHead();
  character::AttachPoint* headPoint = head ? head->AttachedPoint.Get() : nullptr;
  character::IKHandler* carrier = _point ? _point->Character.Get() : nullptr;
  if (!headPoint || !w.ActiveIKHelper || !carrier) return;
  // Both ends ease toward the pair's centre of mass at the same rate, so each step moves them by
  // amounts in the inverse ratio of their masses and the centre stays where it is.
  const glm::vec3 centre = (Mass * _point->Position() + HeadMass * headPoint->Position()) / (Mass + HeadMass);
  w.ActiveIKHelper->MoveAttach(headPoint->Type, centre);
  // One character at both ends: its head-end limb has already sent the others home this step.
  if (carrier == w.ActiveIKHelper.Get()) carrier->MoveEffector(_point->Type, centre);
  else carrier->MoveAttach(_point->Type, centre);
}

}  // namespace game::gameplay
