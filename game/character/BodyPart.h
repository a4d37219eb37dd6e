#pragma once
// The four limbs of a character, and the ids that tell a level's characters apart.

#include <cstdint>

#include "engine/data/FieldCodec.h"

namespace game::character {

enum class BodyPart : int32_t { LeftArm = 0, RightArm = 1, LeftLeg = 2, RightLeg = 3 };
RP_ENUM_NAMES(BodyPart, "LeftArm", "RightArm", "LeftLeg", "RightLeg")

enum class CharacterId : int32_t { C1 = 0, C2 = 1, C3 = 2, C4 = 3, C5 = 4 };
RP_ENUM_NAMES(CharacterId, "C1", "C2", "C3", "C4", "C5")

inline const char* BodyPartName(BodyPart part) {
  switch (part) {
    case BodyPart::LeftArm: return "LeftArm";
    case BodyPart::RightArm: return "RightArm";
    case BodyPart::LeftLeg: return "LeftLeg";
    case BodyPart::RightLeg: return "RightLeg";
  }
  return "?";
}

}  // namespace game::character
