/*
 * Binds the animation tuning to its JSON field names and editor groups.
 */
#include "game/gameplay/AnimationConfigs.h"

namespace game::gameplay {

void AnimationConfigs::Describe(engine::data::Fields<AnimationConfigs>& f) {
  f.Field("ClickSpeed", &AnimationConfigs::ClickSpeed);
  f.Field("ClickDownSize", &AnimationConfigs::ClickDownSize);
  f.Field("HandcuffOpenSpeed", &AnimationConfigs::HandcuffOpenSpeed);
}

const std::vector<GeneralConfigs::Group>& AnimationConfigs::Groups() {
  // ClickDownSize has no entry because a group names just its first field; it falls under
  // "Katushka button".
  static const std::vector<GeneralConfigs::Group> groups{{"Katushka button", "ClickSpeed"}, {"Handcuff", "HandcuffOpenSpeed"}};
  return groups;
}

}  // namespace game::gameplay
