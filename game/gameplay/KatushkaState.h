#pragma once
// The state every winch is in. The rope head and the rope controller read and write it as the
// head is dragged, cuffed, pulled and reeled home.

#include <cstdint>

#include "engine/data/FieldCodec.h"

namespace game::gameplay {

enum class KatushkaState : int32_t {
  Wait = 0,      // head at rest at the winch
  Move = 1,      // head being dragged; the rope follows it
  Reset = 2,     // head falling back while the rope reels in
  Attached = 3,  // head on a limb's attach point; the winch can be pressed
  Pull = 4,      // winch held; the rope reels in and drags the limb
};

RP_ENUM_NAMES(KatushkaState, "Wait", "Move", "Reset", "Attached", "Pull")

inline const char* KatushkaStateName(KatushkaState state) {
  switch (state) {
    case KatushkaState::Wait: return "Wait";
    case KatushkaState::Move: return "Move";
    case KatushkaState::Reset: return "Reset";
    case KatushkaState::Attached: return "Attached";
    case KatushkaState::Pull: return "Pull";
  }
  return "?";
}

}  // namespace game::gameplay
