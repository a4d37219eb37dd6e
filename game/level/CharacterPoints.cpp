/*
 * Names the fields through which one character's record is read from a pose asset, and writes the
 * record back under the same keys.
 */
#include "game/level/CharacterPoints.h"

namespace game::level {

namespace {
nlohmann::json Vec(const glm::vec3& v) { return nlohmann::json::array({v.x, v.y, v.z}); }
}  // namespace

nlohmann::json ToJson(const AttachmentPointData& data) {
  return {{"Type", character::BodyPartName(data.Type)}, {"Position", Vec(data.Position)}};
}

void CharacterPoints::Describe(engine::data::Fields<CharacterPoints>& f) {
  f.Field("CharacterId", &CharacterPoints::CharacterId);
  f.Field("PointsData", &CharacterPoints::PointsData);
  f.Field("RightLegPosition", &CharacterPoints::RightLegPosition);
}

nlohmann::json CharacterPoints::ToJson() const {
  nlohmann::json points = nlohmann::json::array();
  for (const AttachmentPointData& p : PointsData) points.push_back(level::ToJson(p));
  const auto& ids = EnumNamesOf(character::CharacterId{});
  // A value with no name in the table, including a negative one, which becomes a huge index here,
  // is written as its plain number instead of reading past the end.
  const auto index = static_cast<size_t>(CharacterId);
  nlohmann::json id = index < ids.size() ? nlohmann::json(ids[index]) : nlohmann::json(static_cast<int>(CharacterId));
  return {{"CharacterId", id}, {"PointsData", points}, {"RightLegPosition", Vec(RightLegPosition)}};
}

}  // namespace game::level
