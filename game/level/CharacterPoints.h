#pragma once
// One character's part of a target pose: for each attach point, its offset from the character's
// right-leg point, and where that right-leg point stood when the pose was captured.
//
// JSON: {"CharacterId": "C1", "PointsData": [{"Type": ..., "Position": [...]}, ...],
//        "RightLegPosition": [x, y, z]}.

#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include <vector>

#include "engine/data/FieldCodec.h"
#include "game/character/BodyPart.h"
#include "game/level/AttachmentPointData.h"

namespace game::level {

struct CharacterPoints {
  character::CharacterId CharacterId = character::CharacterId::C1;
  std::vector<AttachmentPointData> PointsData;  // one per attach point, in capture order
  glm::vec3 RightLegPosition{0.0f};             // world position of the anchor at capture

  static void Describe(engine::data::Fields<CharacterPoints>& f);
  nlohmann::json ToJson() const;
};

}  // namespace game::level

namespace engine::data {

template <>
struct FieldCodec<game::level::CharacterPoints> {
  static void Read(game::level::CharacterPoints& out, const json& v, LoadContext& ctx, const std::string& p) {
    if (!v.is_object()) throw DataError(p, "expected a character's points {\"CharacterId\": ..., \"PointsData\": [...]}, found " + TypeName(v));
    std::vector<FieldInfo> fields;
    Fields<game::level::CharacterPoints> f(fields);
    game::level::CharacterPoints::Describe(f);
    ReadFields(&out, fields, v, ctx, p);
  }
};

}  // namespace engine::data
