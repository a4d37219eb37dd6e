#pragma once
// A limb's attach point paired with its effector object.

#include "engine/core/Ref.h"
#include "game/character/AttachPoint.h"
#include "game/character/EffectorHandler.h"

namespace game::character {

struct EffectorData {
  engine::Ref<character::AttachPoint> AttachPoint;
  engine::Ref<character::EffectorHandler> EffectorHandler;
};

}  // namespace game::character
