#pragma once
// Animation tuning of the winch button and the cuff: a JSON asset referenced by SystemConfigs,
// read at the moment of use.

#include <string>
#include <vector>

#include "engine/data/FieldCodec.h"
#include "game/gameplay/GeneralConfigs.h"

namespace game::gameplay {

class AnimationConfigs {
 public:
  // "Katushka button"
  float ClickSpeed = 3.0f;     // per-second easing rate of the button's vertical scale
  float ClickDownSize = 4.0f;  // vertical local scale of the button while held
  // "Handcuff"
  float HandcuffOpenSpeed = 3.0f;  // fraction per frame (clamped to 0-1) the cuff's blend moves

  static void Describe(engine::data::Fields<AnimationConfigs>& f);
  static const std::vector<GeneralConfigs::Group>& Groups();
};

}  // namespace game::gameplay
