#pragma once
// General gameplay tuning: rope, winch, pose check, camera and limb speeds. A JSON asset that
// the level's SystemConfigs references; components read a value at the moment they need it,
// through SystemConfigs, and never keep a copy. A new asset starts with the defaults below.
// Authored values outside a field's allowed range are rejected when the asset loads.
// Strain is a rope's current simulated length divided by its rest length.

#include <string>
#include <vector>

#include "engine/data/FieldCodec.h"

namespace game::gameplay {

class GeneralConfigs {
 public:
  // "Level"
  float CheckPositionDelay = 3.0f;  // seconds between two pose checks, >= 0
  // "RopeHead"
  float ResetRopeSpeed = 10.0f;  // rest-length units per second while a rope reels back or tightens, >= 0
  float RopeHeadSpeed = 50.0f;   // units per second a dragged head follows the pointer (times the fixed step), >= 0
  // "Rope"
  float ElongationSpeed = 30.0f;   // units per second a dragged rope lengthens (times strain clamped 0.5-2), >= 0
  float ElongationSrain = 1.07f;   // strain above which a dragged rope lengthens, 0.98-1.3
  float ShorteningSpeed = 40.0f;   // units per second a slack dragged rope shortens, >= 0
  float ShorteningSrain = 1.05f;   // strain below which a dragged rope shortens, 0.98-1.3
  float MinRopeLength = 0.1f;      // least rest length, >= 0
  float PullStrainCoefficient = 13.0f;  // reeling-rate multiplier while the pulled rope is slack, >= 0
  // "AttachmentPoints"
  float MinAttachDistance = 2.0f;  // greatest x-y distance at which a released head attaches, >= 0
  // "Katushka"
  float PullSpeed = 10.0f;     // base reeling rate of a pulling winch, units per second, >= 0
  float MaxRopeStrain = 3.0f;  // strain that stops a pull or tears a limb; 0.9 x marks "near", >= 1
  // "Character"
  float MaxWinPointAttachDistance = 0.5f;  // distance tolerance of the pose check
  float FinalPositionSetTime = 1.0f;       // seconds of the final-pose animation
  // "Camera"
  float FinalTaretCameraFieldOfView = 10.0f;  // field of view, degrees, reached on a win
  float FinalCameraTime = 2.0f;               // seconds of the camera's move and zoom on a win
  // "Camera"
  float FinalCharacterrotationSpoeed = 20.0f;  // degrees per second of the closing turn
  float MoveAttachemntSpeed = 10.0f;           // per-second easing rate of the pulled limb's effector
  float ResetAttachMentSpeed = 5.0f;           // per-second easing rate of the other limbs' effectors

  static void Describe(engine::data::Fields<GeneralConfigs>& f);
  // Throws engine::data::DataError naming the first field outside its allowed range.
  void Validate(const std::string& pointer) const;

  // The authoring tool's group labels, each with the first field of its group, in field order.
  struct Group {
    const char* label;
    const char* firstField;
  };
  static const std::vector<Group>& Groups();
};

}  // namespace game::gameplay
