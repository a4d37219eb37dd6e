/*
 * Reads, checks, captures and writes target poses, in which each limb is stored as an offset from
 * its character's first RightLeg point. FromJson builds a pose from a document; SetPosition fills
 * one from live characters, and ToJson turns either into a document again. Validate looks at one
 * pose alone, while CheckCoversCharacters compares poses with the characters and limbs built from
 * the same file. Capture and Validate pick the anchor by the same first-RightLeg rule, so a change
 * to one must be made in the other.
 */
#include "game/level/CharacterPosition.h"

#include <glm/geometric.hpp>

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/render/Texture.h"
#include "game/character/AttachPoint.h"
#include "game/character/IKHandler.h"
#include "game/gameplay/SystemConfigs.h"

namespace game::level {

void CharacterPosition::Describe(engine::data::Fields<CharacterPosition>& f) {
  f.Field("CharactersPointsData", &CharacterPosition::CharactersPointsData);
  f.Field("PositionImage", &CharacterPosition::PositionImage);
}

void CharacterPosition::Validate(const std::string& pointer) const {
  std::filesystem::path file;
  std::string reason;
  // An empty path passes, since a pose may go without a picture. Otherwise only the resolving
  // matters here: the resolved file is dropped and the reason becomes the error text.
  if (!PositionImage.empty() && !engine::data::Assets::Resolve(PositionImage, file, reason))
    throw engine::data::DataError(pointer + "/PositionImage", reason);
  for (size_t c = 0; c < CharactersPointsData.size(); ++c) {
    const auto& points = CharactersPointsData[c].PointsData;
    // Only the first RightLeg entry is the anchor; a character may carry a second RightLeg
    // point, which the capture measures from the first like any other limb.
    for (size_t i = 0; i < points.size(); ++i) {
      if (points[i].Type != character::BodyPart::RightLeg) continue;
      // The length is compared with a small tolerance, not with exact zero: an offset of (0.00005,
      // 0, 0) passes and (0.001, 0, 0) is refused.
      if (glm::length(points[i].Position) > 1e-4f)
        throw engine::data::DataError(pointer + "/CharactersPointsData/" + std::to_string(c) + "/PointsData/" +
                                          std::to_string(i) + "/Position",
                                      "the first RightLeg point is the anchor of its character and must have the offset [0, 0, 0]");
      // Stops at the anchor, so later RightLeg entries keep their offsets. A character with no
      // RightLeg entry gets through this loop without an error.
      break;
    }
  }
}

const CharacterPoints& CharacterPosition::GetCharacterPointsData(character::CharacterId characterId) const {
  // With duplicate ids the earliest entry wins. The returned reference points into
  // CharactersPointsData, so a later SetPosition, which clears that list, leaves it dangling.
  auto it = std::find_if(CharactersPointsData.begin(), CharactersPointsData.end(),
                         [characterId](const CharacterPoints& p) { return p.CharacterId == characterId; });
  if (it == CharactersPointsData.end())
    throw engine::Error("the target pose has no entry for character " +
                        EnumNamesOf(characterId)[static_cast<size_t>(characterId)]);
  return *it;
}

void CharacterPosition::SetPosition(const std::vector<character::IKHandler*>& characters) {
  // The old pose goes before anything is measured, so a throw further down does not bring it back.
  CharactersPointsData.clear();
  for (character::IKHandler* c : characters) {
    if (!c) continue;
    const std::vector<character::AttachPoint*> attachPoints = c->AttachPoints();
    auto anchor = std::find_if(attachPoints.begin(), attachPoints.end(),
                               [](const character::AttachPoint* p) { return p->Type == character::BodyPart::RightLeg; });
    if (anchor == attachPoints.end())
      throw engine::Error("cannot capture the pose of \"" + c->GetSceneObject().Path() +
                          "\": the character has no RightLeg attach point to measure from");
    CharacterPoints points;
    points.CharacterId = c->CharacterId;
    const glm::vec3 a = (*anchor)->Position();
    points.RightLegPosition = a;
    // The anchor is recognised by its pointer, not its type, so it gets an exact zero while a
    // second RightLeg is measured like the rest. With the anchor at (1, 2, 0), a limb at (1.5, 3,
    // 0) is stored as (0.5, 1, 0).
    for (const character::AttachPoint* p : attachPoints)
      points.PointsData.push_back({p->Type, p == *anchor ? glm::vec3(0.0f) : p->Position() - a});
    CharactersPointsData.push_back(std::move(points));
  }
}

void CharacterPosition::CheckCoversCharacters(const engine::data::BuiltFile& file) {
  using character::AttachPoint;
  using character::IKHandler;
  std::vector<const gameplay::SystemConfigs*> configs;
  std::vector<const IKHandler*> characters;
  std::vector<const AttachPoint*> points;
  // Everything is gathered before any check, so the result does not depend on whether the configs
  // come before or after the characters in the file. Configs without a pose have nothing to check
  // and are left out.
  for (engine::Component* c : file.Components()) {
    if (auto* s = dynamic_cast<const gameplay::SystemConfigs*>(c); s && s->CharacterPosition) configs.push_back(s);
    else if (auto* ik = dynamic_cast<const IKHandler*>(c)) characters.push_back(ik);
    else if (auto* p = dynamic_cast<const AttachPoint*>(c)) points.push_back(p);
  }
  for (const gameplay::SystemConfigs* s : configs) {
    const CharacterPosition& pose = *s->CharacterPosition;
    // The place named in the error: a pointer ending in "/template" is used as it is, any other
    // gets the field name, so "/x" becomes "/x/CharacterPosition".
    const std::string where = file.PointerOf(*s) + (file.PointerOf(*s).ends_with("/template") ? "" : "/CharacterPosition");
    // Gives null for a missing entry where GetCharacterPointsData throws, because the two loops
    // below treat that case differently: the first refuses the file, the second skips the limb.
    auto entryOf = [&](character::CharacterId id) -> const CharacterPoints* {
      for (const CharacterPoints& p : pose.CharactersPointsData)
        if (p.CharacterId == id) return &p;
      return nullptr;
    };
    for (const IKHandler* ik : characters)
      if (!entryOf(ik->CharacterId))
        throw engine::data::DataError(
            where, "the target pose has no entry for character " +
                       EnumNamesOf(ik->CharacterId)[static_cast<size_t>(ik->CharacterId)] + " (\"" +
                       engine::Log::Escape(ik->GetSceneObject().Path(), 200) +
                       "\"), so the level could never be won; capture the pose again");
    // A limb belongs to the nearest character above it.
    for (const AttachPoint* p : points) {
      const IKHandler* owner = nullptr;
      // The walk starts at the point's own object, so an IKHandler there counts as the nearest. A
      // point with no character above it is skipped.
      for (const engine::Transform* t = &p->GetTransform(); t && !owner; t = t->Parent())
        owner = t->Owner().GetComponent<IKHandler>();
      if (!owner) continue;
      const CharacterPoints* entry = entryOf(owner->CharacterId);
      if (!entry) continue;  // a character of the scene the copy is made into, not of this file
      bool found = false;
      // Only the type has to be present: two RightLeg points on one character are both satisfied
      // by a single RightLeg entry.
      for (const AttachmentPointData& d : entry->PointsData) found = found || d.Type == p->Type;
      if (!found)
        throw engine::data::DataError(
            where, "the target pose of character " + EnumNamesOf(owner->CharacterId)[static_cast<size_t>(owner->CharacterId)] +
                       " has no " + character::BodyPartName(p->Type) + " entry, so the level could never be won");
    }
  }
}

std::shared_ptr<engine::render::Texture> CharacterPosition::PositionTexture() const {
  if (PositionImage.empty()) return nullptr;
  // A changed PositionImage causes a new load. A null texture is not remembered as a result, so
  // the next call asks the loader again.
  if (!_texture || _texturePath != PositionImage) {
    _texture = engine::render::Texture::LoadCached(PositionImage);
    _texturePath = PositionImage;
  }
  return _texture;
}

nlohmann::json CharacterPosition::ToJson() const {
  // Created as an array explicitly, so a pose without characters is written as [] and not as null.
  nlohmann::json characters = nlohmann::json::array();
  for (const CharacterPoints& c : CharactersPointsData) characters.push_back(c.ToJson());
  return {{"CharactersPointsData", characters}, {"PositionImage", PositionImage}};
}

namespace {

// Pose assets hold no references and no nested assets.
class PlainContext : public engine::data::LoadContext {
 public:
  engine::SceneObject* ResolveObject(const std::string&) override { return nullptr; }
  // Runs the fixup at once: with no objects to resolve, there is nothing later to wait for.
  void Defer(std::function<void()> fixup) override { fixup(); }
  std::shared_ptr<const void> LoadAsset(const std::string& path, std::type_index,
                                        const std::function<std::shared_ptr<void>(const nlohmann::json&, LoadContext&)>&,
                                        const std::string& pointer) override {
    throw engine::data::DataError(pointer, "a target pose cannot refer to another asset (\"" + path + "\")");
  }
};

}  // namespace

// On success `error` is left untouched, so callers must test the returned pointer, not the text.
std::shared_ptr<CharacterPosition> CharacterPosition::FromJson(const nlohmann::json& doc, const std::string& fileName,
                                                               std::string& error) {
  PlainContext ctx;
  try {
    // The empty pointer stands for the document's root. The cast below is unchecked and relies on
    // Make having been asked for this very type.
    auto made = engine::data::FieldCodec<std::shared_ptr<const CharacterPosition>>::Make(doc, ctx, "");
    return std::static_pointer_cast<CharacterPosition>(made);
  } catch (const engine::data::DataError& e) {
    // An error at the root has an empty pointer and is shown as "/", for example "a.json: /:
    // reason". Other exceptions carry no place and are reported at the root too.
    error = engine::Log::Escape(fileName + ": " + (e.Pointer().empty() ? std::string("/") : e.Pointer()) + ": " + e.Reason(), 2000);
  } catch (const std::exception& e) {
    error = engine::Log::Escape(fileName + ": /: " + e.what(), 2000);
  }
  return nullptr;
}

}  // namespace game::level
