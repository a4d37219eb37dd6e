/*
 * Ties one end particle of a rope to a transform or a rope body. While enabled it sits in the
 * rope's list, and the rope calls it around each step: BeforeStep pins or couples the end,
 * AfterStep hands the solver's feedback to the body. The coupled flag links the two, so feedback
 * is applied only when this step's coupling was made.
 */
#include "engine/rope/RopeAttachment.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeBody.h"

namespace engine::rope {

// A rope on the object or an ancestor comes first; failing that, one below the parent is taken,
// which finds a rope on a sibling.
Rope* FindRopeFor(Component& self) {
  SceneObject& object = self.GetSceneObject();
  if (Rope* rope = object.GetComponentInParent<Rope>()) return rope;
  if (SceneObject* parent = object.Parent()) return parent->GetComponentInChildren<Rope>(true);
  return nullptr;
}

void RopeAttachment::Describe(data::Kind<RopeAttachment>& kind) {
  kind.Field("Rope", &RopeAttachment::TargetRope);
  kind.Field("Target", &RopeAttachment::Target);
  kind.Field("End", &RopeAttachment::End);
  kind.Field("Type", &RopeAttachment::Type);
}

Rope* RopeAttachment::GetRope() {
  if (Rope* rope = TargetRope.Get()) return rope;
  // The search result is kept and looked up again only when it is empty or its rope is gone; an
  // authored rope takes precedence on each call.
  if (!_resolved) _resolved = FindRopeFor(*this);
  return _resolved.Get();
}

Transform& RopeAttachment::TargetTransform() {
  Transform* target = Target.Get();
  return target ? *target : GetTransform();
}

RopeBody* RopeAttachment::Body() {
  if (Type != RopeAttachmentType::Dynamic) return nullptr;
  return TargetTransform().Owner().GetComponent<RopeBody>();
}

void RopeAttachment::Free() {
  // Set so that the next BeforeStep or PlaceEnd does not take the end straight back, since the
  // attachment stays in the rope's list.
  _free = true;
  if (Rope* rope = GetRope()) ReleaseFrom(*rope);
}

void RopeAttachment::Hold() { _free = false; }

void RopeAttachment::PlaceEnd(Rope& rope) {
  if (_free) return;
  RopeSolver& solver = rope.Solver();
  RopeBody* body = Body();
  // A coupled end goes to the body's reported position, its centre of mass, which may differ from
  // the transform's origin.
  const glm::vec3 target = rope.ToSolverPoint(body != nullptr ? body->RopeBodyState().Position : TargetTransform().Position());
  // Before the rope's first step nothing holds the end yet: it is taken here.
  if (!solver.IsAttached(solver.EndParticle(End))) solver.Pin(solver.EndParticle(End), target);
  solver.PlaceEnd(End, target);
}

void RopeAttachment::BeforeStep(Rope& rope) {
  if (_free) return;
  RopeSolver& solver = rope.Solver();
  const int particle = solver.EndParticle(End);
  RopeBody* body = Body();
  if (body == nullptr) {
    if (Type == RopeAttachmentType::Dynamic && !_warnedNoBody) {
      Log::Warning("RopeAttachment \"" + GetSceneObject().Path() + "\": target \"" + TargetTransform().Owner().Path() +
                   "\" has no body to couple with; the rope end follows it kinematically");
      _warnedNoBody = true;
    }
    solver.Pin(particle, rope.ToSolverPoint(TargetTransform().Position()));
    // Cleared because a target can lose its body between steps; AfterStep must then apply no
    // feedback.
    _coupled = false;
    return;
  }
  const RopeBody::State world = body->RopeBodyState();
  BodyState state;
  state.Position = rope.ToSolverPoint(world.Position);
  state.Velocity = rope.ToSolverVector(world.Velocity);
  state.InverseMass = world.InverseMass;
  state.UseGravity = world.UseGravity;
  solver.CoupleBody(particle, state);
  _coupled = true;
}

void RopeAttachment::AfterStep(Rope& rope) {
  if (!_coupled) return;
  RopeBody* body = Body();
  if (body == nullptr) return;
  const BodyFeedback feedback = rope.Solver().Feedback(rope.Solver().EndParticle(End));
  body->ApplyRopeImpulse(rope.ToWorldVector(feedback.Impulse), rope.ToWorldVector(feedback.PositionCorrection));
}

void RopeAttachment::ReleaseFrom(Rope& rope) {
  // Solver() would build the rope just to release an end, so an unbuilt one is left alone.
  if (!rope.IsBuilt()) return;
  rope.Solver().Release(rope.Solver().EndParticle(End));
  _coupled = false;
}

void RopeAttachment::OnEnable() {
  if (Rope* rope = GetRope()) rope->AddAttachment(this);
}

void RopeAttachment::OnDisable() {
  Rope* rope = GetRope();
  if (rope == nullptr) return;
  rope->RemoveAttachment(this);
  ReleaseFrom(*rope);
}

}  // namespace engine::rope
