/*
 * Checks what the analytics handler and its providers send, by reading back the lines the recorder
 * wrote to analytics.jsonl and social.jsonl and comparing them, in order, with an expected list.
 * Reports go through a handler made in a scene, or straight to a provider when only that
 * provider's output matters. Whether the service has started outlives a single handler, so the
 * fixture resets it before a test body runs. An in-memory provider replaces the recorded files
 * where the order of calls across providers is the point.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/EventRecorder.h"
#include "engine/platform/Platform.h"
#include "game/services/AnalyticsHandler.h"
#include "game/services/AnalyticsSdkProvider.h"
#include "game/services/QuorvelProviderV2.h"
#include "tests/engine/platform/TempDataDir.h"

using namespace game::services;
using engine::platform::EventRecorder;
using nlohmann::json;

namespace {

class AnalyticsTest : public ::testing::Test {
 protected:
  // Without these resets, a start-up made by an earlier test in the same process would carry over,
  // and the "init" line expected below would be missing.
  AnalyticsTest() : engine(engine::EngineConfig{dir.Path()}) {
    engine::platform::Platform::Reset();
    AnalyticsSdkProvider::ResetRun();
  }
  // A second call adds another object with its own handler, which lets one test stand for two
  // scenes in the same run.
  AnalyticsHandler& MakeHandler() {
    return *engine::SceneObject::Create("System")->AddComponent<AnalyticsHandler>();
  }
  // "status number" per progression line, "init" for the service's start-up.
  std::vector<std::string> Analytics() {
    // Any line other than "initialize" must hold a string status and progression, so this helper
    // suits only tests that send progression reports.
    std::vector<std::string> out;
    for (auto& line : EventRecorder::ReadAll("analytics.jsonl")) {
      if (line["call"] == "initialize") out.push_back("init");
      else out.push_back(line["status"].get<std::string>() + " " + line["progression"].get<std::string>());
    }
    return out;
  }

  // Declared before the engine because members are built in this order and destroyed in reverse:
  // the path exists when the engine is configured and the folder outlives it.
  platformtest::TempDataDir dir;
  engine::Engine engine;
};

using Lines = std::vector<std::string>;

TEST_F(AnalyticsTest, ProgressionStringsHaveAtLeastFourDigits) {
  struct Case {
    int level;
    const char* text;
  } cases[] = {{7, "0007"},       {123, "0123"},          {0, "0000"},           {12345, "12345"},
               {10000, "10000"}, {-7, "-0007"},         {-12345, "-12345"},    {INT_MIN, "-2147483648"}};
  // The padding counts digits, not the sign, so -7 gives five characters. INT_MIN has no positive
  // int counterpart, so negating it as an int before formatting would overflow.
  for (const auto& c : cases) EXPECT_EQ(AnalyticsSdkProvider::ProgressionString(c.level), c.text) << c.level;
}

TEST_F(AnalyticsTest, OneFailureBetweenTwoOtherReports) {
  auto& analytics = MakeHandler();
  analytics.LevelStart(1);
  analytics.LevelFail(1);
  analytics.LevelFail(1);  // suppressed
  analytics.Restart(1);
  analytics.LevelFail(2);  // sent again after the restart
  analytics.LevelFinish(3);
  analytics.LevelFail(3);
  // A restart is recorded with the status "fail": the second "fail 0001" comes from Restart(1),
  // not from the suppressed LevelFail(1).
  EXPECT_EQ(Analytics(), (Lines{"init", "start 0001", "fail 0001", "fail 0001", "fail 0002", "complete 0003", "fail 0003"}));
}

TEST_F(AnalyticsTest, ServiceStartsOncePerRunAndEachSceneSuppressesOnItsOwn) {
  auto& first = MakeHandler();
  first.LevelFail(4);
  auto& second = MakeHandler();  // the next scene's fan-out
  second.LevelFail(4);
  // The repeated failure of level 4 is sent because suppression is kept per handler, while the
  // single "init" shows that start-up is shared between them.
  EXPECT_EQ(Analytics(), (Lines{"init", "fail 0004", "fail 0004"}));
  EXPECT_TRUE(AnalyticsSdkProvider::WasInit());
}

// Writes into a log it holds by reference, so the log must outlive any report made to it. Sharing
// one log between two recorders makes their interleaving visible.
class Recorder : public IAnalytics {
 public:
  Recorder(std::vector<std::string>& log, std::string name) : _log(log), _name(std::move(name)) {}
  void CustomEvent(const std::string& id) override { _log.push_back(_name + " custom " + id); }
  void LevelStart(int i) override { _log.push_back(_name + " start " + std::to_string(i)); }
  void LevelFinish(int i) override { _log.push_back(_name + " finish " + std::to_string(i)); }
  void FailLevel(int i) override { _log.push_back(_name + " fail " + std::to_string(i)); }
  void Restart(int i) override { _log.push_back(_name + " restart " + std::to_string(i)); }

 private:
  std::vector<std::string>& _log;
  std::string _name;
};

TEST_F(AnalyticsTest, ProvidersAreCalledInOrder) {
  auto& analytics = MakeHandler();
  ASSERT_EQ(analytics.Providers().size(), 1u);
  EXPECT_NE(dynamic_cast<AnalyticsSdkProvider*>(analytics.Providers()[0].get()), nullptr);
  Lines log;
  std::vector<std::unique_ptr<IAnalytics>> providers;
  providers.push_back(std::make_unique<Recorder>(log, "a"));
  providers.push_back(std::make_unique<Recorder>(log, "b"));
  analytics.SetProviders(std::move(providers));
  analytics.LevelFinish(2);
  analytics.LevelFail(5);
  // Dropped in the handler, before any provider sees it: the recorders do no filtering of their
  // own, yet neither logs a second "fail 5".
  analytics.LevelFail(5);
  analytics.CustomEvent("hint");
  EXPECT_EQ(log, (Lines{"a finish 2", "b finish 2", "a fail 5", "b fail 5", "a custom hint", "b custom hint"}));
}

TEST_F(AnalyticsTest, SdkProviderSendsACustomEventAsOneDesignEvent) {
  AnalyticsSdkProvider provider;
  provider.CustomEvent("shop_open");
  std::vector<json> design;
  // Only design lines are kept, so other recorded calls, such as a start-up, don't affect the
  // count.
  for (auto& line : EventRecorder::ReadAll("analytics.jsonl"))
    if (line["call"] == "design") design.push_back(line);
  ASSERT_EQ(design.size(), 1u);
  EXPECT_EQ(design[0]["eventId"], "shop_open");
}

TEST_F(AnalyticsTest, SocialProviderLogsTwoAppEventsPerReport) {
  QuorvelProviderV2 first;
  first.LevelStart(3);
  first.Restart(12);
  QuorvelProviderV2 second;  // finds the service started
  second.FailLevel(1);
  second.LevelFinish(2);
  second.CustomEvent("shop");
  second.ShowAd();
  auto lines = EventRecorder::ReadAll("social.jsonl");
  // The frame value is not part of the expectation and would break the whole-line comparison.
  for (auto& l : lines) l.erase("frame");
  // A level report gives two events, the first with the sum 1 and the second with the level as its
  // sum: Restart(12) gives 1.0, then 12.0. A custom event gives only the first kind, with the text
  // under "param", and ShowAd leaves no line.
  std::vector<json> expected = {
      {{"call", "is_initialized"}, {"result", false}},
      {{"call", "init"}, {"onInitComplete", false}, {"onHideUnity", false}, {"onAuthResponse", false}},
      {{"call", "app_event"}, {"name", "fb_mobile_spent_credits"}, {"valueToSum", 1.0}, {"parameters", {{"level", 3}}}},
      {{"call", "app_event"}, {"name", "level_start"}, {"valueToSum", 3.0}, {"parameters", {{"level", 3}}}},
      {{"call", "app_event"}, {"name", "fb_mobile_spent_credits"}, {"valueToSum", 1.0}, {"parameters", {{"level", 12}}}},
      {{"call", "app_event"}, {"name", "level_restart"}, {"valueToSum", 12.0}, {"parameters", {{"level", 12}}}},
      {{"call", "is_initialized"}, {"result", true}},
      {{"call", "app_event"}, {"name", "fb_mobile_spent_credits"}, {"valueToSum", 1.0}, {"parameters", {{"level", 1}}}},
      {{"call", "app_event"}, {"name", "level_fail"}, {"valueToSum", 1.0}, {"parameters", {{"level", 1}}}},
      {{"call", "app_event"}, {"name", "fb_mobile_spent_credits"}, {"valueToSum", 1.0}, {"parameters", {{"level", 2}}}},
      {{"call", "app_event"}, {"name", "level_finish"}, {"valueToSum", 2.0}, {"parameters", {{"level", 2}}}},
      {{"call", "app_event"}, {"name", "fb_mobile_spent_credits"}, {"valueToSum", 1.0}, {"parameters", {{"param", "shop"}}}},
  };
  // Stops the test on a length mismatch, since the loop indexes both lists by the same position.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
}

}  // namespace
