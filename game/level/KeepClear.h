#pragma once
// KeepClear: marks a screen element of the level's interface (the menu and retry buttons, the
// level title, the money panel, the target-pose picture) under which no part of the level may
// sit. The level's framing keeps the winches, rope heads and characters out of every such
// element's rectangle, whether the element shows yet or not.

#include "engine/core/Component.h"

namespace game::level {

class KeepClear : public engine::Component {
 public:
  const char* KindName() const override { return "KeepClear"; }
};

}  // namespace game::level
