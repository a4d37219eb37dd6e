#pragma once
// One limb's place in a target pose: which limb and where its attach point should be.

#include <glm/vec3.hpp>

#include "engine/data/FieldCodec.h"
#include "game/character/BodyPart.h"

namespace game::character {

struct AttachmentPointData {
  BodyPart Type = BodyPart::LeftArm;
  glm::vec3 Position{0.0f};

  static void Describe(engine::data::Fields<AttachmentPointData>& f) {
    f.Field("Type", &AttachmentPointData::Type);
    f.Field("Position", &AttachmentPointData::Position);
  }
};

}  // namespace game::character
