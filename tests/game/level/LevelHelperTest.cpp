/*
 * Drives the level's pose check through whole engine frames and judges it by the finish signals
 * that the recorder collects. A test builds the system object, then the characters, then calls
 * Begin, because the check looks for characters when it is created; only then is the target pose
 * captured from where they stand. Limbs are then displaced, the start signal runs the first check,
 * and later checks follow as frames pass. Further tests cover the closing pose and turn after a
 * win, a loss, faulty level data, and a level loaded from scene text.
 */
#include <glm/gtc/quaternion.hpp>

#include <cctype>

#include "engine/data/SceneFile.h"
#include "tests/game/level/LevelFixture.h"

using namespace leveltest;
using game::character::IKHandler;

namespace {

// Limb places chosen so the offsets are exact in binary: a point moved by 0.5 is at a distance
// of exactly 0.5 from its target.
Limbs ExactLimbs() {
  // The right leg stands at x 1, not at the character's origin, so measuring from the origin and
  // measuring from the right leg give different offsets: the left arm is (2, 3, 0) from one and
  // (1, 3, 0) from the other.
  return {{BodyPart::LeftArm, {2, 3, 0}}, {BodyPart::RightArm, {-1, 3, 0}},
          {BodyPart::LeftLeg, {2, 0, 0}}, {BodyPart::RightLeg, {1, 0, 0}}};
}

// One row of the table: the pose is captured first, then the whole character is shifted, then a
// single point is displaced on top of that. The row passes when the first check agrees with the
// last field.
struct PoseCase {
  const char* name;
  glm::vec3 shift;         // the whole character moved
  BodyPart moved;          // then this one point moved
  glm::vec3 displacement;  // by this much
  // A point matches only when its distance is strictly below this value, so a distance of 0.5
  // fails at 0.5, and at 0 not even a perfect pose matches.
  float tolerance;
  bool wins;
};

// Offsets are taken from the right-leg point. A shift of the whole character therefore cancels
// out, while raising only the right leg by 0.5 changes the offset of the other three points by
// 0.5, which is exactly the tolerance and so a miss.
const PoseCase kPoseCases[] = {
    {"every point on target", {0, 0, 0}, BodyPart::LeftArm, {0, 0, 0}, 0.5f, true},
    {"three match and one at exactly the tolerance", {0, 0, 0}, BodyPart::LeftArm, {0.5f, 0, 0}, 0.5f, false},
    {"one point just inside the tolerance", {0, 0, 0}, BodyPart::LeftArm, {0, -0.375f, 0}, 0.5f, true},
    {"the whole character moved still matches", {3, -1, 2}, BodyPart::LeftArm, {0, 0, 0}, 0.5f, true},
    {"moved, and one point out of place", {3, -1, 2}, BodyPart::LeftLeg, {0, 0, 0.75f}, 0.5f, false},
    {"the anchor moved alone puts every other point out", {0, 0, 0}, BodyPart::RightLeg, {0, 0.5f, 0}, 0.5f, false},
    {"a tolerance of 0 matches nothing", {0, 0, 0}, BodyPart::LeftArm, {0, 0, 0}, 0.0f, false},
};

class PoseCheckCases : public LevelFixture, public ::testing::WithParamInterface<PoseCase> {};

TEST_P(PoseCheckCases, FirstCheckAtTheTapToStart) {
  const PoseCase& c = GetParam();
  // The configs object is shared with the system component, so the tolerance set here is the one
  // the check reads.
  general->MaxWinPointAttachDistance = c.tolerance;
  MakeSystem();
  IKHandler* character = MakeCharacter(CharacterId::C1, {0, 0, 0}, ExactLimbs());
  Begin();
  // Captures the unshifted stance as the target. It has to come before the moves below, or the
  // displaced stance would itself become the target.
  pose->SetPosition({character});
  EXPECT_EQ(helper->TotalPoints(), 4);

  character->GetTransform().SetPosition(c.shift);
  // The point is a child of the character and has already been carried along by the shift, so the
  // displacement is added to its shifted place.
  auto& p = Point(character, c.moved)->GetTransform();
  p.SetPosition(p.Position() + c.displacement);
  StartLevel();  // the first check runs inside the signal

  // Fatal on purpose: the lines below index the first finish, which must not happen on an empty
  // list.
  ASSERT_EQ(recorder->finishes.size(), c.wins ? 1u : 0u);
  EXPECT_EQ(helper->IsFinished(), c.wins);
  if (c.wins) {
    EXPECT_TRUE(recorder->finishes[0].IsWin);
    EXPECT_EQ(recorder->finishes[0].AmountOfPoints, 22);
    EXPECT_TRUE(recorder->finishes[0].ShowPoints);
  }
}

INSTANTIATE_TEST_SUITE_P(Level, PoseCheckCases, ::testing::ValuesIn(kPoseCases),
                         [](const ::testing::TestParamInfo<PoseCase>& info) {
                           // Test names may hold only letters, digits and underscores, so every
                           // other character becomes an underscore: "moved, and one point out of
                           // place" turns into moved__and_one_point_out_of_place. Two rows must
                           // not end up with the same name.
                           std::string n;
                           // The cast matters because isalnum is undefined for negative values,
                           // which a plain char can hold.
                           for (const char* s = info.param.name; *s; ++s) n += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
                           return n;
                         });

class PoseCheckTest : public LevelFixture {};

TEST_F(PoseCheckTest, ChecksEveryDelayAndPublishesTheWinOnce) {
  MakeSystem();
  IKHandler* character = MakeCharacter(CharacterId::C1, {0, 0, 0}, ExactLimbs());
  Begin();
  pose->SetPosition({character});
  auto& arm = Point(character, BodyPart::LeftArm)->GetTransform();
  const glm::vec3 target = arm.Position();
  // Two units up keeps the first check from winning, so that the win can only come from a later
  // one.
  arm.SetPosition(target + glm::vec3(0, 2, 0));

  StartLevel();
  Frames(1);
  arm.SetPosition(target);  // in place now, but the next check is 3 s after the first
  // With the single frame above this makes 169 frames, about 2.82 s, still short of the second
  // check.
  Seconds(2.8f);
  EXPECT_TRUE(recorder->finishes.empty());
  // Another 24 frames bring the total to about 3.22 s, just past the second check at 3 s.
  Seconds(0.4f);
  ASSERT_EQ(recorder->finishes.size(), 1u);

  // Still matching, another start signal and many checks later: one publication.
  StartLevel();
  // Ten seconds span three more delays of 3 s, enough for a repeated win to show up.
  Seconds(10.0f);
  EXPECT_EQ(recorder->finishes.size(), 1u);
}

// All points must match within the same check. Each of the two checks here finds three of four in
// place; a count carried over from one to the next would reach six and win wrongly.
TEST_F(PoseCheckTest, AMatchAtDifferentChecksIsNoWin) {
  general->CheckPositionDelay = 1.0f;
  MakeSystem();
  IKHandler* character = MakeCharacter(CharacterId::C1, {0, 0, 0}, ExactLimbs());
  Begin();
  pose->SetPosition({character});
  auto& arm = Point(character, BodyPart::LeftArm)->GetTransform();
  auto& leg = Point(character, BodyPart::LeftLeg)->GetTransform();
  const glm::vec3 armAt = arm.Position(), legAt = leg.Position();
  arm.SetPosition(armAt + glm::vec3(1, 0, 0));  // first check: the leg in place, the arm not
  // The first check is over when this call returns, so the moves below fall between the two
  // checks.
  StartLevel();
  arm.SetPosition(armAt);
  leg.SetPosition(legAt + glm::vec3(1, 0, 0));  // second check: the other way round
  // With a delay of 1 s this takes in the second check but not a third.
  Seconds(1.5f);
  EXPECT_TRUE(recorder->finishes.empty());
}

// A win may happen away from the captured place. The character wins while shifted by (3, -1, 2),
// and its effectors must then travel back to the captured world positions: the left arm's goes
// from (5, 2, 2) to (2, 3, 0).
TEST_F(PoseCheckTest, ALoneCharacterIsDrivenIntoTheCapturedPose) {
  MakeSystem();
  IKHandler* character = MakeCharacter(CharacterId::C1, {0, 0, 0}, ExactLimbs());
  auto* focus = engine::SceneObject::Create("Focus")->AddComponent<game::character::CameraFocusPoint>();
  Begin();
  pose->SetPosition({character});
  character->GetTransform().SetPosition({3, -1, 2});
  StartLevel();
  ASSERT_EQ(recorder->finishes.size(), 1u);
  EXPECT_EQ(character->GetTransform().Parent(), nullptr);  // not re-parented

  // The move takes 1 s, and the extra 0.2 s lets it finish before the effectors are measured.
  Seconds(1.2f);  // FinalPositionSetTime 1
  for (const auto& [part, at] : ExactLimbs())
    EXPECT_NEAR(glm::distance(character->Effector(part).EffectorHandler->GetTransform().Position(), at), 0.0f, 1e-4f)
        << game::character::BodyPartName(part);
  // The focus point exists in this level, yet it must stay unturned because a lone character is
  // not hung from it.
  EXPECT_EQ(focus->GetTransform().Rotation(), glm::quat(1, 0, 0, 0));  // no turn scheduled here
}

// Several characters are hung from the focus point at the moment of the win, keeping their world
// positions, and are then carried round by its turn. Hanging them must not move them, which is why
// the positions are compared before a frame runs.
TEST_F(PoseCheckTest, TwoCharactersTurnTogetherUnderTheFocusPoint) {
  MakeSystem();
  IKHandler* a = MakeCharacter(CharacterId::C1, {-2, 0, 0});
  IKHandler* b = MakeCharacter(CharacterId::C2, {2, 0, 1});
  auto* focus = engine::SceneObject::Create("Focus")->AddComponent<game::character::CameraFocusPoint>();
  focus->GetTransform().SetPosition({0, 1, 0});
  Begin();
  EXPECT_EQ(helper->TotalPoints(), 8);
  pose->SetPosition({a, b});
  const glm::vec3 aAt = a->GetTransform().Position(), bAt = b->GetTransform().Position();

  StartLevel();
  ASSERT_EQ(recorder->finishes.size(), 1u);
  EXPECT_EQ(a->GetTransform().Parent(), &focus->GetTransform());
  EXPECT_EQ(b->GetTransform().Parent(), &focus->GetTransform());
  EXPECT_EQ(a->GetTransform().Position(), aAt);  // world place kept
  EXPECT_EQ(b->GetTransform().Position(), bAt);

  // At 0.9 s the closing pose is still being set, so the focus point must not have turned yet.
  Seconds(0.9f);
  EXPECT_EQ(focus->GetTransform().Rotation(), glm::quat(1, 0, 0, 0));
  // Now 1.4 s after the win, about 0.4 s into the turn.
  Seconds(0.5f);  // the turn starts FinalPositionSetTime after the win
  EXPECT_GT(std::abs(focus->GetTransform().EulerAngles().y), 1.0f);
  EXPECT_NE(a->GetTransform().Position(), aAt);  // carried round with it
  EXPECT_EQ(recorder->finishes.size(), 1u);
}

// After the final pose a lone character turns about its own middle; several turn only with the
// focus point they were hung from, never on their own as well.
class PoseCheckTurns : public LevelFixture, public ::testing::WithParamInterface<int> {};

// Each character carries its own turning component here, so the case with two shows that this
// component holds back when the focus point does the turning.
TEST_P(PoseCheckTurns, ALoneCharacterTurnsOnItsOwnAndSeveralOnlyWithTheFocusPoint) {
  const int count = GetParam();
  MakeSystem();
  std::vector<IKHandler*> characters;
  for (int i = 0; i < count; ++i)
    characters.push_back(MakeCharacter(i == 0 ? CharacterId::C1 : CharacterId::C2, {-2.0f + 4.0f * i, 0, 0},
                                       StandingLimbs(), nullptr, true));
  engine::SceneObject::Create("Focus")->AddComponent<game::character::CameraFocusPoint>();
  Begin();
  pose->SetPosition(characters);
  // Capturing starts before the start signal because the win, and any warning about a focus point,
  // happens inside it.
  engine::LogCapture log;
  StartLevel();
  ASSERT_EQ(recorder->finishes.size(), 1u);
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0) << "a focus point is there for them";
  Seconds(1.5f);  // the turns begin FinalPositionSetTime (1 s) after the win
  for (IKHandler* c : characters) {
    // The local rotation leaves out whatever a parent contributes. A character carried by the
    // focus point turns in the world but stays near 0 degrees here, while one turning by itself
    // shows its angle.
    const float ownTurn = glm::degrees(glm::angle(c->GetTransform().LocalRotation()));
    if (count == 1) EXPECT_GT(ownTurn, 5.0f);
    else EXPECT_LT(ownTurn, 1e-3f);
  }
}

INSTANTIATE_TEST_SUITE_P(Level, PoseCheckTurns, ::testing::Values(1, 2));

// Without a focus point several characters have nothing to turn under: that is warned about; a
// lone character needs none.
class PoseCheckNoFocus : public LevelFixture, public ::testing::WithParamInterface<int> {};

TEST_P(PoseCheckNoFocus, SeveralCharactersWithoutAFocusPointAreWarnedAbout) {
  const int count = GetParam();
  MakeSystem();
  std::vector<IKHandler*> characters;
  for (int i = 0; i < count; ++i)
    characters.push_back(MakeCharacter(i == 0 ? CharacterId::C1 : CharacterId::C2, {-2.0f + 4.0f * i, 0, 0}));
  Begin();
  pose->SetPosition(characters);
  engine::LogCapture log;
  StartLevel();
  ASSERT_EQ(recorder->finishes.size(), 1u);
  // The win itself is expected for both counts; only the warning depends on there being more than
  // one character.
  EXPECT_EQ(log.Contains(engine::LogLevel::Warning, "no CameraFocusPoint"), count > 1);
}

INSTANTIATE_TEST_SUITE_P(Level, PoseCheckNoFocus, ::testing::Values(1, 2));

// With no characters there are 0 points to match, and 0 of 0 counts as a complete match.
TEST_F(PoseCheckTest, ALevelWithoutCharactersIsWonAtTheFirstCheck) {
  MakeSystem();
  Begin();
  EXPECT_EQ(helper->TotalPoints(), 0);
  StartLevel();
  EXPECT_EQ(recorder->finishes.size(), 1u);
}

TEST_F(PoseCheckTest, ALossEndsTheCheck) {
  // A torn limb that falls into place afterwards wins nothing: a level is never both lost and won.
  MakeSystem();
  IKHandler* character = MakeCharacter(CharacterId::C1, {0, 0, 0}, ExactLimbs());
  Begin();
  pose->SetPosition({character});
  auto& arm = Point(character, BodyPart::LeftArm)->GetTransform();
  arm.SetPosition(arm.Position() + glm::vec3(0, 2, 0));
  StartLevel();
  // The loss is fired by hand, so the recorder holds exactly this one finish, and any later win
  // would make it two.
  Bus().Fire(FinishSignal{false, 0, false});
  arm.SetPosition(arm.Position() - glm::vec3(0, 2, 0));
  // Covers the checks that would have come 3 s and 6 s after the start, both with the arm back in
  // place.
  Seconds(6.5f);
  ASSERT_EQ(recorder->finishes.size(), 1u);
  EXPECT_FALSE(recorder->finishes[0].IsWin);
  EXPECT_TRUE(helper->IsLost());
  EXPECT_FALSE(helper->IsFinished());
  helper->CheckPosition();
  EXPECT_EQ(recorder->finishes.size(), 1u) << "a check asked for by hand wins nothing either";
}

// Authoring errors end the check with an error; the level can no longer be won.
struct BrokenLevel {
  const char* name;
  const char* logged;
  // Runs before the character is built and before the pose is handed over, so it can remove a limb
  // from the rig or damage the pose data.
  void (*breakIt)(Limbs& limbs, game::level::CharacterPosition& pose);
  // Repairs the pose after the error has been logged, or is null where there is no repair to try.
  // A check that was still running would then win, so the repair shows that it has really ended.
  void (*mendIt)(game::level::CharacterPosition& pose, IKHandler* character);
};

const BrokenLevel kBroken[] = {
    {"a character without a RightLeg point", "no RightLeg attach point",
     [](Limbs& limbs, game::level::CharacterPosition&) { limbs.erase(BodyPart::RightLeg); }, nullptr},
    {"a character missing from the pose", "no entry for character C1",
     [](Limbs&, game::level::CharacterPosition& pose) { pose.CharactersPointsData[0].CharacterId = CharacterId::C3; },
     [](game::level::CharacterPosition& pose, IKHandler* c) { pose.SetPosition({c}); }},
    {"a limb missing from the pose", "has no LeftLeg entry",
     [](Limbs&, game::level::CharacterPosition& pose) {
       auto& points = pose.CharactersPointsData[0].PointsData;
       std::erase_if(points, [](const auto& p) { return p.Type == BodyPart::LeftLeg; });
     },
     [](game::level::CharacterPosition& pose, IKHandler* c) { pose.SetPosition({c}); }},
};

class BrokenLevels : public LevelFixture, public ::testing::WithParamInterface<BrokenLevel> {};

TEST_P(BrokenLevels, EndTheCheckWithAnError) {
  const BrokenLevel& broken = GetParam();
  MakeSystem();
  Limbs limbs = ExactLimbs();
  game::level::CharacterPosition captured;
  // The pose is written by hand instead of captured, so that it can be damaged before the level
  // starts. It keeps the right leg's place and the points relative to it: the left arm is (2, 3,
  // 0) minus (1, 0, 0), which is (1, 3, 0).
  captured.CharactersPointsData.push_back({CharacterId::C1, {}, {1, 0, 0}});
  for (const auto& [part, at] : ExactLimbs())
    captured.CharactersPointsData[0].PointsData.push_back({part, at - glm::vec3(1, 0, 0)});
  broken.breakIt(limbs, captured);
  *pose = captured;
  IKHandler* character = MakeCharacter(CharacterId::C1, {0, 0, 0}, limbs);
  Begin();

  engine::LogCapture log;
  StartLevel();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, broken.logged)) << (log.Entries().empty() ? "" : log.Entries()[0].message);
  if (broken.mendIt) broken.mendIt(*pose, character);
  // Long enough for the check that would have been due at 3 s to meet the repaired pose.
  Seconds(4.0f);
  EXPECT_TRUE(recorder->finishes.empty());
}

INSTANTIATE_TEST_SUITE_P(Level, BrokenLevels, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<BrokenLevel>& info) {
                           std::string n;
                           for (const char* s = info.param.name; *s; ++s) n += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
                           return n;
                         });

}  // namespace

namespace {

// A level file as the game ships them: the system object, with the pose check, comes first and
// the character after it; the pose check still finds the character and wins on its target pose.
TEST(PoseCheckInALevelFile, FindsTheCharactersOfTheWholeFile) {
  // Declared before the engine so that the folder outlives it, as locals are destroyed in reverse
  // order.
  platformtest::TempDataDir dir;
  engine::Engine engine{engine::EngineConfig{dir.Path()}};
  game::level::RegisterKinds();
  std::string limbs;
  // Every limb becomes two children at the same place, an attach point and an effector, joined by
  // commas to form the character's list of children.
  for (const auto& [type, at] : ExactLimbs()) {
    const std::string part = game::character::BodyPartName(type);
    const std::string p = "[" + std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z) + "]";
    limbs += std::string(limbs.empty() ? "" : ",") + R"({"name": ")" + part + R"(", "position": )" + p +
             R"(, "components": [{"kind": "AttachPoint", "Type": ")" + part + R"("}]},
               {"name": ")" + part + R"(Effector", "position": )" + p + R"(, "components": [{"kind": "EffectorHandler", "Type": ")" +
             part + R"("}]})";
  }
  // The stored points are offsets from the right leg, so they still match although the character
  // stands at z 5 and not where the pose was taken.
  const std::string level = R"({"name": "level", "objects": [
    {"name": "System", "components": [{"kind": "MonoDI"}, {"kind": "WaitSystem"},
      {"kind": "SystemConfigs", "GeneralConfigs": {}, "AnimationConfigs": {}, "CharacterPosition": {
        "CharactersPointsData": [{"CharacterId": "C2", "RightLegPosition": [1, 0, 0], "PointsData": [
          {"Type": "LeftArm", "Position": [1, 3, 0]}, {"Type": "RightArm", "Position": [-2, 3, 0]},
          {"Type": "LeftLeg", "Position": [1, 0, 0]}, {"Type": "RightLeg", "Position": [0, 0, 0]}]}]}},
      {"kind": "LevelHelper"}]},
    {"name": "Character", "position": [0, 0, 5], "components": [{"kind": "IKHandler", "CharacterId": "C2"}], "children": [)" +
                            limbs + "]}]}";
  engine.Scenes().SetBuildList({"level"});
  // The text is captured by reference and read only when the pending scene is loaded, so it must
  // stay alive until then.
  engine.Scenes().SetLoader([&level](engine::Scene& scene, const std::string& path, std::string& error) {
    return engine::data::LoadSceneText(scene, level, path, error);
  });
  engine.Scenes().LoadScene(0);
  ASSERT_TRUE(engine.LoadPendingScene());
  // One frame of start-up, as in Begin, so that the components are listening before the start
  // signal is fired.
  engine.Frame(1.0f / 60);
  auto* helper = engine.Scenes().GetActiveScene()->FindFirst<game::level::LevelHelper>();
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper->TotalPoints(), 4);
  game::framework::MonoDI::Instance()->Bus().Fire(game::framework::OnStartLevel{});
  EXPECT_TRUE(helper->IsFinished());
}

}  // namespace
