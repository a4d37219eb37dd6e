#pragma once
// RopeCursor: the point of a rope where rope is paid out and taken in, given as a fraction of the
// rope from its first end (0) to its last (1). Authored next to a winch; the game changes the
// rope's length through it.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine::data {
template <class T>
class Kind;
}

namespace engine::rope {

class Rope;

class RopeCursor : public Component {
 public:
  // Authored.
  Ref<Rope> TargetRope;   // none: the rope on this object or an ancestor, else below the parent
  float CursorMu = 0.0f;  // 0 first end … 1 last end

  static void Describe(data::Kind<RopeCursor>& kind);
  const char* KindName() const override { return "RopeCursor"; }

  // Sets the rope's rest length, adding or removing rope here. Lengths below the rope's shortest
  // length, negative ones included, become the shortest length.
  void ChangeLength(float newLength);
  // Moves the cursor along the rope.
  void SetCursorMu(float mu);
  Rope* GetRope();

 protected:
  void OnEnable() override;

 private:
  Ref<Rope> _resolved;
};

}  // namespace engine::rope
