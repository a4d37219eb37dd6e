#pragma once
// The level's target pose, a JSON asset that the level's SystemConfigs holds: for every
// character, where each attach point must lie relative to the character's own right-leg point,
// plus the picture of the pose shown on the game screen.
//
//   {"CharactersPointsData": [{"CharacterId": "C1", "PointsData": [...], "RightLegPosition": [...]}],
//    "PositionImage": "textures/poses/level1.png"}
//
// PositionImage is a picture path relative to the assets folder; the texture is read from it when
// the asset loads, with the scene (no graphics context is needed for that), and lives as long as
// the asset: the level's first frame never waits for the picture, and a level played again finds
// it decoded. A character's first RightLeg entry is its anchor and must have a zero offset: an
// asset that says otherwise is rejected when it loads. Later RightLeg entries are measured from it
// like any other limb.
//
// SetPosition is the capture operation of the authoring tool: it replaces the pose with the
// characters' current one, and ToJson writes the asset back in the format it is read in.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/data/FieldCodec.h"
#include "engine/data/Registry.h"
#include "game/character/BodyPart.h"
#include "game/level/CharacterPoints.h"

namespace engine::render {
class Texture;
}
namespace game::character {
class IKHandler;
}

namespace game::level {

class CharacterPosition {
 public:
  std::vector<CharacterPoints> CharactersPointsData;  // one per character of the level
  std::string PositionImage;                          // picture of the pose, path in the assets

  // The first entry of `characterId`; throws engine::Error when the pose has none.
  const CharacterPoints& GetCharacterPointsData(character::CharacterId characterId) const;

  // Captures the characters' current pose (in their order), replacing the stored one; the
  // picture path is kept. A character without a RightLeg attach point throws engine::Error,
  // keeping the characters captured before it.
  void SetPosition(const std::vector<character::IKHandler*>& characters);

  // The picture as a texture, read once; nullptr without a path, or (logged) when the file is bad.
  std::shared_ptr<engine::render::Texture> PositionTexture() const;
  // Reads the picture; the asset loader calls it once the asset's fields are read.
  void LoadDependencies() const { PositionTexture(); }

  // The asset in its file format.
  nlohmann::json ToJson() const;
  // Reads an asset from its file format; nullptr and `error` (naming `fileName`, the place and
  // the reason) when it is malformed.
  static std::shared_ptr<CharacterPosition> FromJson(const nlohmann::json& doc, const std::string& fileName,
                                                     std::string& error);

  static void Describe(engine::data::Fields<CharacterPosition>& f);
  // Throws engine::data::DataError when a character's first RightLeg entry has an offset.
  void Validate(const std::string& pointer) const;

  // A whole-file check: a level whose target pose lacks one of its characters, or a limb of one,
  // could never be won, so the file is refused where its SystemConfigs names the pose.
  static void CheckCoversCharacters(const engine::data::BuiltFile& file);

 private:
  mutable std::shared_ptr<engine::render::Texture> _texture;
  mutable std::string _texturePath;  // the path _texture was read from
};

}  // namespace game::level
