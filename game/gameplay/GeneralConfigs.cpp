#include "game/gameplay/GeneralConfigs.h"

#include <limits>
#include <sstream>

#include "engine/data/DataError.h"

namespace game::gameplay {
namespace {

// One row of the range table. The member pointer lets Validate read each listed field in a single
// loop, and both bounds are inclusive.
struct Limit {
  const char* name;
  float GeneralConfigs::*member;
  float min;
  float max;
};

// "No upper bound" is the largest float: the reader refuses anything beyond it, infinity included.
constexpr float kNoMax = std::numeric_limits<float>::max();

// The fastest a rope may be reeled, paid out or followed, in length units per second: a level
// is a few units across, so this crosses it in a frame. Past it the rates, multiplied together
// and by the frame time, reach infinity and the rope's length becomes not a number.
constexpr float kMaxSpeed = 1000.0f;

// The authored ranges; fields not listed take any value.
const Limit kLimits[] = {
    {"CheckPositionDelay", &GeneralConfigs::CheckPositionDelay, 0.0f, kNoMax},
    {"ResetRopeSpeed", &GeneralConfigs::ResetRopeSpeed, 0.0f, kMaxSpeed},
    {"RopeHeadSpeed", &GeneralConfigs::RopeHeadSpeed, 0.0f, kMaxSpeed},
    {"ElongationSpeed", &GeneralConfigs::ElongationSpeed, 0.0f, kMaxSpeed},
    {"ElongationSrain", &GeneralConfigs::ElongationSrain, 0.98f, 1.3f},
    {"ShorteningSpeed", &GeneralConfigs::ShorteningSpeed, 0.0f, kMaxSpeed},
    {"ShorteningSrain", &GeneralConfigs::ShorteningSrain, 0.98f, 1.3f},
    {"MinRopeLength", &GeneralConfigs::MinRopeLength, 0.0f, kNoMax},
    {"PullStrainCoefficient", &GeneralConfigs::PullStrainCoefficient, 0.0f, kMaxSpeed},
    {"MinAttachDistance", &GeneralConfigs::MinAttachDistance, 0.0f, kNoMax},
    {"PullSpeed", &GeneralConfigs::PullSpeed, 0.0f, kMaxSpeed},
    {"MaxRopeStrain", &GeneralConfigs::MaxRopeStrain, 1.0f, kNoMax},
};

// Default stream formatting keeps six significant digits, so a bound prints as 0.98 or 1.3 rather
// than as the float's longer exact value.
std::string Text(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

void GeneralConfigs::Describe(engine::data::Fields<GeneralConfigs>& f) {
  // These strings are the keys in the asset, so their spelling, odd or not, must stay in step with
  // the authored files.
  f.Field("CheckPositionDelay", &GeneralConfigs::CheckPositionDelay);
  f.Field("ResetRopeSpeed", &GeneralConfigs::ResetRopeSpeed);
  f.Field("RopeHeadSpeed", &GeneralConfigs::RopeHeadSpeed);
  f.Field("ElongationSpeed", &GeneralConfigs::ElongationSpeed);
  f.Field("ElongationSrain", &GeneralConfigs::ElongationSrain);
  f.Field("ShorteningSpeed", &GeneralConfigs::ShorteningSpeed);
  f.Field("ShorteningSrain", &GeneralConfigs::ShorteningSrain);
  f.Field("MinRopeLength", &GeneralConfigs::MinRopeLength);
  f.Field("PullStrainCoefficient", &GeneralConfigs::PullStrainCoefficient);
  f.Field("MinAttachDistance", &GeneralConfigs::MinAttachDistance);
  f.Field("PullSpeed", &GeneralConfigs::PullSpeed);
  f.Field("MaxRopeStrain", &GeneralConfigs::MaxRopeStrain);
  f.Field("MaxWinPointAttachDistance", &GeneralConfigs::MaxWinPointAttachDistance);
  f.Field("FinalPositionSetTime", &GeneralConfigs::FinalPositionSetTime);
  f.Field("FinalTaretCameraFieldOfView", &GeneralConfigs::FinalTaretCameraFieldOfView);
  f.Field("FinalCameraTime", &GeneralConfigs::FinalCameraTime);
  f.Field("FinalCharacterrotationSpoeed", &GeneralConfigs::FinalCharacterrotationSpoeed);
  f.Field("MoveAttachemntSpeed", &GeneralConfigs::MoveAttachemntSpeed);
  f.Field("ResetAttachMentSpeed", &GeneralConfigs::ResetAttachMentSpeed);
}

// Stops at the first bad field in table order, so an asset with several bad values reports one at
// a time.
void GeneralConfigs::Validate(const std::string& pointer) const {
  for (const Limit& l : kLimits) {
    float v = this->*l.member;
    // Written as a test for being inside the range, so a NaN, which fails both comparisons, is
    // rejected too.
    if (v >= l.min && v <= l.max) continue;
    // The exact comparison works because unbounded rows hold this same constant. ElongationSrain
    // at 1.5 gives "must be between 0.98 and 1.3", and MinRopeLength at -1 gives "must be at least
    // 0".
    std::string allowed = l.max == kNoMax ? "at least " + Text(l.min) : "between " + Text(l.min) + " and " + Text(l.max);
    throw engine::data::DataError(pointer + "/" + l.name,
                                  std::string(l.name) + " is " + Text(v) + ", but it must be " + allowed);
  }
}

// The label "Camera" occurs twice, so a label cannot serve as a unique key; the first field tells
// the groups apart.
const std::vector<GeneralConfigs::Group>& GeneralConfigs::Groups() {
  static const std::vector<Group> groups{{"Level", "CheckPositionDelay"},
                                         {"RopeHead", "ResetRopeSpeed"},
                                         {"Rope", "ElongationSpeed"},
                                         {"AttachmentPoints", "MinAttachDistance"},
                                         {"Katushka", "PullSpeed"},
                                         {"Character", "MaxWinPointAttachDistance"},
                                         {"Camera", "FinalTaretCameraFieldOfView"},
                                         {"Camera", "FinalCharacterrotationSpoeed"}};
  return groups;
}

}  // namespace game::gameplay
