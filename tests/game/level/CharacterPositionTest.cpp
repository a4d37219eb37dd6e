/*
 * Checks a pose through its whole life: captured from characters in a scene, looked up by
 * character id, written to JSON, read back and loaded as part of a level. The capture tests build
 * characters through the fixture, call Begin and then SetPosition, which stores each attach point
 * as an offset from that character's right leg. The reading tests feed JSON to FromJson, which
 * returns null and fills an error text when the data breaks a rule. The last two load a scene from
 * text and look at the pose held by its SystemConfigs component.
 */
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>

#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include "engine/render/Texture.h"
#include "tests/game/level/LevelFixture.h"

using namespace leveltest;
using game::level::AttachmentPointData;
using game::level::CharacterPosition;
using ::testing::HasSubstr;

namespace {

class CharacterPositionTest : public LevelFixture {};

// The type must match exactly, while the position may be off by less than 1e-5, since captured
// offsets come out of float subtraction.
bool Same(const AttachmentPointData& a, BodyPart type, glm::vec3 position) {
  return a.Type == type && glm::distance(a.Position, position) < 1e-5f;
}

TEST_F(CharacterPositionTest, CaptureMeasuresFromTheRightLeg) {
  MakeSystem();
  // The arm stands at (2, 3, 0) and the right leg at (1, 0, 0), so the arm is stored as (1, 3, 0)
  // and the leg itself as zero.
  auto* c = MakeCharacter(CharacterId::C2, {0, 0, 0}, {{BodyPart::LeftArm, {2, 3, 0}}, {BodyPart::RightLeg, {1, 0, 0}}});
  auto* other = MakeCharacter(CharacterId::C1, {5, 0, 0});
  Begin();

  CharacterPosition position;
  // Set before the capture to show that SetPosition replaces the points and leaves the picture
  // path alone.
  position.PositionImage = "poses/kept.png";
  position.SetPosition({c, other});
  ASSERT_EQ(position.CharactersPointsData.size(), 2u);
  const auto& first = position.CharactersPointsData[0];
  EXPECT_EQ(first.CharacterId, CharacterId::C2);
  EXPECT_EQ(first.RightLegPosition, glm::vec3(1, 0, 0));
  ASSERT_EQ(first.PointsData.size(), 2u);  // in the order of the character's attach points
  EXPECT_TRUE(Same(first.PointsData[0], BodyPart::LeftArm, {1, 3, 0}));
  EXPECT_TRUE(Same(first.PointsData[1], BodyPart::RightLeg, {0, 0, 0}));
  // Comparing addresses shows that the lookup hands out the stored entry itself, so the reference
  // must not be kept across another capture.
  EXPECT_EQ(&position.GetCharacterPointsData(CharacterId::C1), &position.CharactersPointsData[1]);
  EXPECT_EQ(position.PositionImage, "poses/kept.png");

  // An empty capture clears the earlier entries instead of adding to them, and looking up an
  // absent id throws rather than giving a default entry.
  position.SetPosition({});
  EXPECT_TRUE(position.CharactersPointsData.empty());
  EXPECT_THROW(position.GetCharacterPointsData(CharacterId::C1), engine::Error);
}

TEST_F(CharacterPositionTest, ACharacterWithoutARightLegStopsTheCapture) {
  MakeSystem();
  auto* good = MakeCharacter(CharacterId::C1, {0, 0, 0});
  auto* bad = MakeCharacter(CharacterId::C2, {3, 0, 0}, {{BodyPart::LeftArm, {0, 1, 0}}});
  Begin();
  CharacterPosition position;
  try {
    // The good character goes first so that the state left behind by the throw can be checked.
    position.SetPosition({good, bad});
    ADD_FAILURE() << "capture went through";
  } catch (const engine::Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("no RightLeg attach point"));
  }
  // The capture is not rolled back: entries made before the failing character stay, so a caller
  // that catches the error holds a partial pose.
  ASSERT_EQ(position.CharactersPointsData.size(), 1u);
  EXPECT_EQ(position.CharactersPointsData[0].CharacterId, CharacterId::C1);
}

TEST_F(CharacterPositionTest, LookupsTakeTheFirstOfRepeatedIds) {
  CharacterPosition position;
  // The points list is left empty, since only the right leg position is needed to tell the two C3
  // entries apart.
  position.CharactersPointsData.push_back({CharacterId::C3, {}, {1, 0, 0}});
  position.CharactersPointsData.push_back({CharacterId::C3, {}, {2, 0, 0}});
  EXPECT_EQ(position.GetCharacterPointsData(CharacterId::C3).RightLegPosition, glm::vec3(1, 0, 0));
}

TEST_F(CharacterPositionTest, WritesWhatItReads) {
  CharacterPosition position;
  position.PositionImage = "poses/level1.png";
  position.CharactersPointsData.push_back(
      {CharacterId::C2, {{BodyPart::LeftArm, {1, 3, 0.5f}}, {BodyPart::RightLeg, {0, 0, 0}}}, {1, -1.7f, 0}});
  const nlohmann::json written = position.ToJson();
  EXPECT_EQ(written["CharactersPointsData"][0]["CharacterId"], "C2");
  EXPECT_EQ(written["CharactersPointsData"][0]["PointsData"][0]["Type"], "LeftArm");

  std::string error;
  // Going through dumped text, not the JSON object in memory, also tests that the numbers survive
  // being printed and parsed.
  auto read = CharacterPosition::FromJson(nlohmann::json::parse(written.dump()), "level1.json", error);
  ASSERT_NE(read, nullptr) << error;
  EXPECT_EQ(read->ToJson(), written);
  // A check against the original input, because a reader and a writer sharing the same mistake
  // could still agree with each other above.
  EXPECT_EQ(read->GetCharacterPointsData(CharacterId::C2).RightLegPosition, glm::vec3(1, -1.7f, 0));
}

TEST_F(CharacterPositionTest, ACapturedSecondRightLegPointLoadsBack) {
  // Two RightLeg points: the first is the anchor, the second is captured with its offset.
  MakeSystem();
  auto* c = MakeCharacter(CharacterId::C1, {0, 0, 0}, {{BodyPart::RightLeg, {1, 0, 0}}, {BodyPart::LeftArm, {2, 3, 0}}});
  auto* second = engine::SceneObject::Create("SecondRightLeg", &c->GetTransform());
  second->GetTransform().SetPosition({1.5f, 0.5f, 0});
  second->AddComponent<game::character::AttachPoint>()->Type = BodyPart::RightLeg;
  Begin();
  CharacterPosition position;
  position.SetPosition({c});
  ASSERT_EQ(position.CharactersPointsData[0].PointsData.size(), 3u);
  int secondAt = -1, anchors = 0;
  const auto& captured = position.CharactersPointsData[0].PointsData;
  // The search goes by type and offset, so it doesn't depend on where the three points land in the
  // list. The second leg is expected at (0.5, 0.5, 0) from the first, about 0.71 away.
  for (size_t i = 0; i < captured.size(); ++i)
    if (captured[i].Type == BodyPart::RightLeg) {
      if (glm::length(captured[i].Position) < 1e-5f) ++anchors;
      else secondAt = static_cast<int>(i);
    }
  EXPECT_EQ(anchors, 1);
  // The index stays -1 if no offset leg was found, so this has to stop the test before it is used
  // below.
  ASSERT_GE(secondAt, 0);
  EXPECT_GT(glm::length(captured[static_cast<size_t>(secondAt)].Position), 0.1f);

  std::string error;
  // Reading accepts further RightLeg points at any offset only if the first one listed is at zero,
  // so this also proves that the capture writes the anchor ahead of the second leg.
  auto read = CharacterPosition::FromJson(nlohmann::json::parse(position.ToJson().dump()), "level.json", error);
  ASSERT_NE(read, nullptr) << error;
  EXPECT_EQ(read->ToJson(), position.ToJson());
}

TEST_F(CharacterPositionTest, MalformedAssetsAreRejectedWithThePlace) {
  struct Bad {
    const char* json;
    // Part of the expected error, mostly the path to the bad value with indexes from 0. In the
    // two-character case the path ends in PointsData/1: the arm before it is no leg, and the zero
    // RightLeg after it does not make up for a wrong first one.
    const char* message;
  } cases[] = {
      {R"({"CharactersPointsData": [{"CharacterId": "C1", "PointsData": [{"Type": "Tail", "Position": [0, 0, 0]}]}]})",
       "level.json: /CharactersPointsData/0/PointsData/0/Type: unknown value \"Tail\""},
      {R"({"CharactersPointsData": [{"CharacterId": "C9"}]})", "/CharactersPointsData/0/CharacterId"},
      {R"({"CharactersPointsData": [{"CharacterId": "C1", "PointsData": [{"Type": "RightLeg", "Position": [0, 1, 0]}]}]})",
       "/CharactersPointsData/0/PointsData/0/Position: the first RightLeg point is the anchor"},
      {R"({"CharactersPointsData": [{"CharacterId": "C1", "PointsData": [{"Type": "RightLeg", "Position": [0, 0, 0]}]},
          {"CharacterId": "C2", "PointsData": [{"Type": "LeftArm", "Position": [1, 0, 0]},
            {"Type": "RightLeg", "Position": [0, 1, 0]}, {"Type": "RightLeg", "Position": [0, 0, 0]}]}]})",
       "/CharactersPointsData/1/PointsData/1/Position: the first RightLeg point is the anchor"},
      {R"({"CharactersPointsData": [{"CharacterId": "C1", "PointsData": [{"Type": "LeftArm", "Position": [0, 1]}]}]})",
       "/CharactersPointsData/0/PointsData/0/Position"},
      {R"({"Characters": []})", "Characters"},
  };
  for (const Bad& bad : cases) {
    // Fresh for each case, so a message left by the previous one cannot satisfy the check.
    std::string error;
    EXPECT_EQ(CharacterPosition::FromJson(nlohmann::json::parse(bad.json), "level.json", error), nullptr) << bad.json;
    EXPECT_THAT(error, HasSubstr(bad.message));
  }
}

TEST_F(CharacterPositionTest, TheLevelsConfigsHoldThePose) {
  std::string error;
  auto& staged = engine.Scenes().CreateScene("authored");
  engine::LogCapture quiet;  // a staged scene without its container
  ASSERT_TRUE(engine::data::LoadSceneText(staged, R"({"objects": [{"name": "System", "components": [
      {"kind": "SystemConfigs", "GeneralConfigs": {}, "AnimationConfigs": {},
       "CharacterPosition": {"CharactersPointsData": [{"CharacterId": "C1", "RightLegPosition": [1, 0, 0],
         "PointsData": [{"Type": "RightLeg", "Position": [0, 0, 0]}]}], "PositionImage": "poses/one.png"}}]}]})",
                                          "authored.json", error))
      << error;
  auto* configs = staged.FindFirst<game::gameplay::SystemConfigs>(true);
  ASSERT_NE(configs, nullptr);
  // The pose is written inline in the component's JSON but held through a pointer, which must be
  // set before the checks below follow it.
  ASSERT_NE(configs->CharacterPosition, nullptr);
  EXPECT_EQ(configs->CharacterPosition->PositionImage, "poses/one.png");
  EXPECT_EQ(configs->CharacterPosition->GetCharacterPointsData(CharacterId::C1).RightLegPosition, glm::vec3(1, 0, 0));
}

// The target picture is read with the level, not in its first frame: once the scene is loaded the
// picture is in memory (here proven by taking the file away before the game screen asks for it).
TEST_F(CharacterPositionTest, ThePictureIsReadWithTheLevel) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folder; the
  // removal below clears leftovers from an earlier run.
  const fs::path root = fs::temp_directory_path() / ("ropepose-pose-picture-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "poses");
  fs::copy_file(fs::path(ROPEPOSE_SOURCE_DIR) / "assets/poses/level01.png", root / "poses/target.png");
  // The asset root is shared by the whole process, so the old one is kept to be put back.
  const fs::path before = engine::data::Assets::Root();
  engine::data::Assets::SetRoot(root);
  std::string error;
  auto& staged = engine.Scenes().CreateScene("authored");
  {
    engine::LogCapture quiet;  // a staged scene without its container
    ASSERT_TRUE(engine::data::LoadSceneText(staged, R"({"objects": [{"name": "System", "components": [
        {"kind": "SystemConfigs", "GeneralConfigs": {}, "AnimationConfigs": {},
         "CharacterPosition": {"CharactersPointsData": [], "PositionImage": "poses/target.png"}}]}]})",
                                            "authored.json", error))
        << error;
  }
  // From here on the picture can no longer be read from disk, so a texture obtained below must
  // have been loaded with the scene.
  fs::remove_all(root);
  auto* configs = staged.FindFirst<game::gameplay::SystemConfigs>(true);
  ASSERT_NE(configs, nullptr);
  ASSERT_NE(configs->CharacterPosition, nullptr);
  // Opened only after loading, so the error count covers just the request for the texture.
  engine::LogCapture log;
  const auto texture = configs->CharacterPosition->PositionTexture();
  // Put back ahead of the checks, because a failing ASSERT leaves the test at once and later tests
  // would inherit a deleted folder.
  engine::data::Assets::SetRoot(before);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 256);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);
}

}  // namespace
