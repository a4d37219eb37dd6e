// Tuning assets: defaults, authored ranges, and the holder's reader for the target pose.

#include <gmock/gmock.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include "game/gameplay/Configs.h"
#include "game/gameplay/RegisterConfigKinds.h"
#include "game/gameplay/SystemConfigs.h"

// A stand-in for the level layer's target pose, enough to see the holder read it.
namespace game::level {
class CharacterPosition {
 public:
  int Characters = 0;
  // Describing the field by name is what lets authored text set it.
  static void Describe(engine::data::Fields<CharacterPosition>& f) { f.Field("Characters", &CharacterPosition::Characters); }
};
}  // namespace game::level

namespace game::gameplay {
namespace {

using ::testing::HasSubstr;

struct ConfigsTest : ::testing::Test {
  engine::Engine engine;
  // Kinds must be registered before a holder is built from text, and the root is what relative
  // asset paths such as tuning/general.json are resolved against.
  ConfigsTest() {
    RegisterConfigKinds();
    engine::data::Assets::SetRoot(TEST_ASSETS);
  }
  // Builds a holder from its authored fields; returns it, or nullptr with `error` set.
  SystemConfigs* Build(const std::string& fields, std::string& error) {
    // Captures the log only while building, so load errors do not mix with what a test captures
    // itself.
    engine::LogCapture quiet;
    // The fields are pasted after a comma, so they must be at least one JSON member without a
    // trailing comma.
    auto* o = engine::data::InstantiateText(R"({"name": "Configs", "components": [{"kind": "SystemConfigs", )" + fields + "}]}",
                                            nullptr, &error);
    return o ? o->GetComponent<SystemConfigs>() : nullptr;
  }
};

TEST_F(ConfigsTest, NewAssetsStartWithTheirDefaults) {
  GeneralConfigs g;
  // The order here pairs each field with its expected number further down, so both lists must
  // change together.
  const float general[] = {g.CheckPositionDelay, g.ResetRopeSpeed, g.RopeHeadSpeed, g.ElongationSpeed,
                           g.ElongationSrain, g.ShorteningSpeed, g.ShorteningSrain, g.MinRopeLength,
                           g.PullStrainCoefficient, g.MinAttachDistance, g.PullSpeed, g.MaxRopeStrain,
                           g.MaxWinPointAttachDistance, g.FinalPositionSetTime, g.FinalTaretCameraFieldOfView,
                           g.FinalCameraTime, g.FinalCharacterrotationSpoeed, g.MoveAttachemntSpeed,
                           g.ResetAttachMentSpeed};
  // The f suffixes matter: the comparison is exact, and the float 1.07f does not equal the double
  // 1.07.
  EXPECT_THAT(general, ::testing::ElementsAre(3, 10, 50, 30, 1.07f, 40, 1.05f, 0.1f, 13, 2, 10, 3, 0.5f, 1, 10, 2, 20, 10, 5));
  AnimationConfigs a;
  EXPECT_EQ(a.ClickSpeed, 3.0f);
  EXPECT_EQ(a.ClickDownSize, 4.0f);
  EXPECT_EQ(a.HandcuffOpenSpeed, 3.0f);

  // An authored asset changes what it names and keeps the rest.
  std::string error;
  // An asset can be given as a path to a file or written inline as an object; this uses one of
  // each.
  SystemConfigs* c = Build(R"("GeneralConfigs": "tuning/general.json", "AnimationConfigs": {"ClickDownSize": 6})", error);
  ASSERT_NE(c, nullptr) << error;
  // The file raises PullSpeed from 10 to 12 and lowers MaxRopeStrain from 3 to 1, while
  // CheckPositionDelay is not named there and keeps its 3.
  EXPECT_EQ(c->GeneralConfigs->PullSpeed, 12.0f);
  EXPECT_EQ(c->GeneralConfigs->MaxRopeStrain, 1.0f);
  EXPECT_EQ(c->GeneralConfigs->CheckPositionDelay, 3.0f);
  EXPECT_EQ(c->AnimationConfigs->ClickDownSize, 6.0f);
  EXPECT_EQ(c->AnimationConfigs->ClickSpeed, 3.0f);
}

struct BadValue {
  const char* field;
  double value;
};

class ConfigRanges : public ConfigsTest, public ::testing::WithParamInterface<BadValue> {};

TEST_P(ConfigRanges, AnAuthoredValueOutsideItsRangeIsRejectedWithTheFieldsName) {
  const BadValue& bad = GetParam();
  std::string error;
  // For MaxRopeStrain and 0.99 this gives "GeneralConfigs": {"MaxRopeStrain": 0.990000}, and the
  // error must then contain /GeneralConfigs/MaxRopeStrain.
  std::string fields = std::string(R"("GeneralConfigs": {")") + bad.field + "\": " + std::to_string(bad.value) + "}";
  EXPECT_EQ(Build(fields, error), nullptr);
  EXPECT_THAT(error, HasSubstr(std::string("/GeneralConfigs/") + bad.field));
  EXPECT_THAT(error, HasSubstr(std::string(bad.field) + " is "));
}

// ElongationSrain appears twice, once below its range and once above it. The index in the
// generated name keeps the two apart, since test names must be unique.
INSTANTIATE_TEST_SUITE_P(Fields, ConfigRanges,
                         ::testing::Values(BadValue{"CheckPositionDelay", -1}, BadValue{"RopeHeadSpeed", -0.5},
                                           BadValue{"ElongationSrain", 0.97}, BadValue{"ElongationSrain", 1.31},
                                           BadValue{"ShorteningSrain", 2}, BadValue{"MinRopeLength", -0.1},
                                           BadValue{"PullStrainCoefficient", -13}, BadValue{"MinAttachDistance", -2},
                                           BadValue{"PullSpeed", -1}, BadValue{"MaxRopeStrain", 0.99}),
                         [](const auto& info) { return std::string(info.param.field) + std::to_string(info.index); });

// The limits belong to the range: 1.3 passes for ElongationSrain where 1.31 is refused, and 1
// passes for MaxRopeStrain where 0.99 is refused. The last two fields have no range and take
// negative numbers.
TEST_F(ConfigsTest, RangeLimitsThemselvesAndUnconstrainedFieldsAreAccepted) {
  std::string error;
  SystemConfigs* c = Build(R"("GeneralConfigs": {"ElongationSrain": 1.3, "ShorteningSrain": 0.98, "MaxRopeStrain": 1,
                                                 "MinRopeLength": 0, "MaxWinPointAttachDistance": -4, "FinalCameraTime": -1})",
                           error);
  ASSERT_NE(c, nullptr) << error;
  EXPECT_EQ(c->GeneralConfigs->MaxWinPointAttachDistance, -4.0f);
}

TEST_F(ConfigsTest, ABadAssetFileIsNamedInTheError) {
  std::string error;
  EXPECT_EQ(Build(R"("GeneralConfigs": "tuning/bad_general.json")", error), nullptr);
  EXPECT_THAT(error, HasSubstr("tuning/bad_general.json"));
  // Besides the file, the error names the field, so an author can find the value to correct.
  EXPECT_THAT(error, HasSubstr("/ShorteningSrain"));
}

TEST_F(ConfigsTest, TheLevelLayerAddsTheTargetPoseField) {
  std::string error;
  // Has to come before the field is added: the same text is refused now and accepted afterwards.
  EXPECT_EQ(Build(R"("CharacterPosition": {"Characters": 2})", error), nullptr);
  EXPECT_THAT(error, HasSubstr("unknown field \"CharacterPosition\""));
  SystemConfigs::AddCharacterPositionField<level::CharacterPosition>();
  SystemConfigs::AddCharacterPositionField<level::CharacterPosition>();  // idempotent
  SystemConfigs* c = Build(R"("CharacterPosition": {"Characters": 2})", error);
  ASSERT_NE(c, nullptr) << error;
  EXPECT_EQ(c->CharacterPosition->Characters, 2);
  auto* kind = engine::data::ComponentRegistry::Instance().Find("SystemConfigs");
  std::vector<std::string> names;
  for (auto& f : kind->fields) names.push_back(f.name);
  // Adding the field twice leaves a single entry, and it sits between the two others rather than
  // at the end.
  EXPECT_THAT(names, ::testing::ElementsAre("GeneralConfigs", "CharacterPosition", "AnimationConfigs"));
}

TEST_F(ConfigsTest, AMissingTuningReferenceIsReportedOnceNamingTheReaderAndTheReference) {
  std::string error;
  // This holder has AnimationConfigs but no GeneralConfigs, so one reference is missing and the
  // other can be read.
  SystemConfigs* holder = Build(R"("AnimationConfigs": {"ClickDownSize": 6})", error);
  ASSERT_NE(holder, nullptr) << error;
  auto* reader = engine::SceneObject::Create("Winch")->AddComponent<framework::InjectedMono>();
  // Never gets a holder, which is the second way for a tuning value to be out of reach.
  auto* orphan = engine::SceneObject::Create("Stray")->AddComponent<framework::InjectedMono>();
  reader->SystemConfigs = engine::Ref<SystemConfigs>(holder);

  engine::LogCapture log;
  EXPECT_EQ(GeneralOf(*reader).PullSpeed, 10.0f);  // a new asset's default
  // A second read of the same missing asset still yields a default but must not log again.
  EXPECT_EQ(GeneralOf(*reader).PullStrainCoefficient, 13.0f);
  EXPECT_EQ(AnimationOf(*reader).ClickDownSize, 6.0f);  // the asset that is there is read
  // Three reads, one error: the first failed read reports, the second stays quiet, and the
  // animation read had nothing to report.
  ASSERT_EQ(log.Count(engine::LogLevel::Error), 1);
  EXPECT_THAT(log.Messages(engine::LogLevel::Error)[0], HasSubstr("\"Winch\""));
  EXPECT_THAT(log.Messages(engine::LogLevel::Error)[0], HasSubstr("no GeneralConfigs asset"));

  // Starts the count afresh, so the next error can only come from the orphan.
  log.Clear();
  EXPECT_EQ(AnimationOf(*orphan).ClickSpeed, 3.0f);
  // With no holder both assets are missing for the same reason, so reading the second one adds no
  // further error.
  EXPECT_EQ(GeneralOf(*orphan).MaxRopeStrain, 3.0f);
  ASSERT_EQ(log.Count(engine::LogLevel::Error), 1);
  EXPECT_THAT(log.Messages(engine::LogLevel::Error)[0], HasSubstr("\"Stray\" has no SystemConfigs"));
}

}  // namespace
}  // namespace game::gameplay
