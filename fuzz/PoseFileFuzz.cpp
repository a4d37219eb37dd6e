// Target pose assets, read by the same field readers that a level's SystemConfigs uses.
#include <cstdint>
#include <string>

#include "engine/core/JsonFile.h"
#include "fuzz/FuzzCheck.h"
#include "game/level/CharacterPosition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json doc;
  std::string error;
  if (!engine::ParseJsonLimited(std::string_view(reinterpret_cast<const char*>(data), size), doc, error)) {
    fuzz::CheckRefusal(false, error);
    return 0;
  }
  auto pose = game::level::CharacterPosition::FromJson(doc, "pose.json", error);
  fuzz::CheckRefusal(pose != nullptr, error);
  if (pose)
    for (const auto& c : pose->CharactersPointsData) (void)pose->GetCharacterPointsData(c.CharacterId);
  return 0;
}
