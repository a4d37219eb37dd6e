#pragma once
// RopeAttachment: holds one end of a rope to a scene object. Kinematic: the end follows the target
// transform (a winch, a cuffed limb). Dynamic: the end is coupled both ways with the target's
// RopeBody (a falling rope head hangs on the rope, and the rope's pull moves it); a target without
// a body is followed kinematically, with a warning.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/data/FieldCodec.h"
#include "engine/rope/RopeSolver.h"

namespace engine::data {
template <class T>
class Kind;
}

namespace engine::rope {

class Rope;
class RopeBody;

enum class RopeAttachmentType { Kinematic, Dynamic };

RP_ENUM_NAMES(RopeEnd, "First", "Last")
RP_ENUM_NAMES(RopeAttachmentType, "Kinematic", "Dynamic")

class RopeAttachment : public Component {
 public:
  // Authored.
  Ref<Rope> TargetRope;      // none: the rope on this object or an ancestor, else below the parent
  Ref<Transform> Target;     // none: this object's own transform
  RopeEnd End = RopeEnd::First;
  RopeAttachmentType Type = RopeAttachmentType::Kinematic;

  static void Describe(data::Kind<RopeAttachment>& kind);
  const char* KindName() const override { return "RopeAttachment"; }

  Rope* GetRope();
  Transform& TargetTransform();
  // The target's body when the attachment is Dynamic and the target has one, else nullptr.
  RopeBody* Body();

  // Lets go of the end without leaving the rope: the end becomes an ordinary rope particle that falls
  // and swings on with the velocity it had, until Hold takes it again (at the target, next step).
  // Disabling the attachment does the same for good.
  void Free();
  void Hold();
  bool IsHolding() const { return !_free; }

  // Called by the rope around each solver step, and after the frame's IK to put the end on its holder.
  void BeforeStep(Rope& rope);
  void AfterStep(Rope& rope);
  void PlaceEnd(Rope& rope);
  // The rope lets go of the end.
  void ReleaseFrom(Rope& rope);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Ref<Rope> _resolved;
  bool _coupled = false;
  bool _free = false;
  bool _warnedNoBody = false;
};

// Finds the rope a cursor or an attachment on `self` works on when none is authored.
Rope* FindRopeFor(Component& self);

}  // namespace engine::rope
