#pragma once
// One limb's place in a target pose. The record itself belongs to the character rig (the
// final-pose animation takes lists of it); the level layer reads and writes it in pose assets.
//
// JSON: {"Type": "LeftArm", "Position": [x, y, z]}.

#include <nlohmann/json.hpp>

#include "engine/data/FieldCodec.h"
#include "game/character/AttachmentPointData.h"

namespace game::level {

using character::AttachmentPointData;

// The record as the pose asset stores it.
nlohmann::json ToJson(const AttachmentPointData& data);

}  // namespace game::level

namespace engine::data {

template <>
struct FieldCodec<game::character::AttachmentPointData> {
  static void Read(game::character::AttachmentPointData& out, const json& v, LoadContext& ctx, const std::string& p) {
    if (!v.is_object()) throw DataError(p, "expected an attach point {\"Type\": ..., \"Position\": [x, y, z]}, found " + TypeName(v));
    std::vector<FieldInfo> fields;
    Fields<game::character::AttachmentPointData> f(fields);
    game::character::AttachmentPointData::Describe(f);
    ReadFields(&out, fields, v, ctx, p);
  }
};

}  // namespace engine::data
