#pragma once
// RopeHandler: decides, frame by frame, how long a winch's rope should be. It never moves
// anything itself: it reads the rope's current and rest lengths, computes the strain and changes
// the rest length at the rope's cursor.
//
// Three length routines cover a head's life, one at a time, run on the level's WaitSystem (each
// start replaces the running one): LenRopeCor follows a dragged head, ShortRopeCor tightens a
// freshly cuffed rope, ResetRopeCor reels a released head home. Two single steps serve pulls:
// Pull reels in the pulled rope, RecalculateRope lets another winch's rope give way or take in
// slack.

#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace engine::rope {
class Rope;
class RopeCursor;
class RopeAttachment;
}  // namespace engine::rope

namespace game::gameplay {

class KatushkaHandler;
class RopeHead;
class RopeStrainColor;

class RopeHandler : public framework::InjectedMono {
 public:
  // The owning winch, set by the winch in its start-up.
  engine::Ref<KatushkaHandler> Katushka;

  // Current length over rest length: 1 when the chain is as long as its rest length.
  float RopeStrain() const;

  void OnSyncStart() override;

  // Follow the dragged head / tighten the cuffed rope / set the winch to Reset and reel home.
  void StartLen();
  void StartShort();
  void StartReset();

  // One reel-in step of the pulled rope.
  void Pull();
  // One step of a rope that another winch's pull may be straining.
  void RecalculateRope();
  // A held end of the rope lets go (a head falls back, a tear frees a limb): the strain stored in
  // the stretched rope goes out as rope paid out along it, so the end falls and swings from where
  // it was instead of snapping back to the rest length.
  void LetOutStrain();

  engine::rope::Rope* GetRope() const { return _rope.Get(); }
  engine::rope::RopeCursor* GetCursor() const { return _cursor.Get(); }
  bool IsRoutineRunning() const { return _frameTask.IsRunning(); }

  const char* KindName() const override { return "RopeHandler"; }
  static void Describe(engine::data::Kind<RopeHandler>& k);

 private:
  engine::Task LenRopeCor();
  engine::Task ShortRopeCor();
  engine::Task ResetRopeCor();

  float Length() const;
  float Rest() const;
  void SetRest(float length);
  void RequireRope() const;

  engine::Ref<engine::rope::RopeCursor> _cursor;
  std::vector<engine::Ref<engine::rope::RopeAttachment>> _attachments;  // gathered, unused
  engine::Ref<RopeHead> _head;
  engine::Ref<engine::rope::Rope> _rope;
  engine::Ref<RopeStrainColor> _strainColor;
  engine::TaskHandle _frameTask;
};

}  // namespace game::gameplay
