/*
 * Exercises the platform services (browser, social, analytics, haptics, attribution) and their
 * configuration, mostly by reading back the JSON lines they record in a user data folder. Most
 * tests share a fixture that builds an Engine on a temporary folder and clears the process-wide
 * platform state before and after; the last two use no folder and an unusable one. A test calls a
 * service through Platform, reads that service's log with EventRecorder::ReadAll and compares
 * entries by position, so the order of calls is part of what is checked. Warnings are seen through
 * a LogCapture, which has to exist before the call it observes.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/AttributionHost.h"
#include "engine/platform/EventRecorder.h"
#include "engine/platform/Platform.h"
#include "engine/platform/PlatformConfig.h"
#include "engine/platform/SystemBrowser.h"
#include "engine/platform/UserDataFolder.h"
#include "tests/engine/platform/TempDataDir.h"

using namespace engine;
using namespace engine::platform;
using nlohmann::json;

namespace {

class PlatformTest : public ::testing::Test {
 protected:
  // Platform state and environment variables outlive a single test, so both are cleared here as
  // well as in the destructor: a token or address set in the developer's shell would otherwise
  // change the results. The engine is already built when this body runs.
  PlatformTest() : engine(EngineConfig{dir.Path()}) {
    Platform::Reset();
    unsetenv(PlatformConfig::kTokenVariable);
    unsetenv(PlatformConfig::kPrivacyVariable);
  }
  // This body runs before the members are destroyed, so Platform is reset while the engine and its
  // folder still exist.
  ~PlatformTest() override {
    Platform::Reset();
    unsetenv(PlatformConfig::kTokenVariable);
    unsetenv(PlatformConfig::kPrivacyVariable);
  }

  // Returns the raw text, so a test can search the whole file and not just the fields it knows. A
  // missing file gives an empty string.
  std::string ReadFile(const std::string& name) const {
    engine::platform::EventRecorder::Flush();  // lines queued by the game reach the file first
    std::ifstream in(dir.Path() + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteFile(const std::string& name, const std::string& text) const {
    // The temporary stream closes at the end of the statement, so the text is complete on disk
    // before the code under test reads it. An existing file is replaced.
    std::ofstream(dir.Path() + "/" + name, std::ios::binary) << text;
  }

  // Has to stay above engine: members are built in this order, so the folder exists when its path
  // goes into EngineConfig, and it is removed only after the engine is gone.
  platformtest::TempDataDir dir;
  Engine engine;
};

TEST_F(PlatformTest, WebAddressesOnlyHttpAndHttps) {
  struct Case {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://example.org/privacy", true},
      {"http://example.org", true},
      {"HTTPS://Example.org/a?b=c#d", true},
      {"", false},
      {"https://", false},
      {"https:///path", false},
      {"ftp://example.org", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:a@example.org", false},
      {" https://example.org", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n--help", false},
      {"https://example.org/;rm -rf ~", false},  // a space: refused before anything could see it
      {"example.org", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemBrowser::IsWebAddress(c.url), c.accepted) << c.url;
  // The scheme adds 8 characters to kMaxLength letters, so this otherwise well-formed address is
  // refused for its length alone.
  EXPECT_FALSE(SystemBrowser::IsWebAddress("https://" + std::string(SystemBrowser::kMaxLength, 'a')));
}

TEST_F(PlatformTest, BrowserRecordsEveryRequestAndRefusesOthers) {
  LogCapture log;
  EXPECT_TRUE(Platform::Browser().OpenUrl("https://example.org/privacy"));
  EXPECT_FALSE(Platform::Browser().OpenUrl("file:///etc/passwd"));
  auto lines = EventRecorder::ReadAll(SystemBrowser::kFile);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["url"], "https://example.org/privacy");
  EXPECT_EQ(lines[0]["accepted"], true);
  EXPECT_EQ(lines[0]["launched"], false);  // headless: recorded only
  EXPECT_EQ(lines[1]["accepted"], false);
  // The field is missing for a refused address, not false, so a reader of the log can tell
  // "refused" from "accepted but not launched".
  EXPECT_FALSE(lines[1].contains("launched"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "only http and https"));
  // A refused address is logged on one line, its control characters shown as escapes.
  EXPECT_FALSE(Platform::Browser().OpenUrl("https://example.org/\n[error] forged line"));
  // The doubled backslash matches a backslash followed by the letter n in the message, not a line
  // break.
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Refused to open \"https://example.org/\\n[error] forged line\""));
  for (const auto& m : log.Messages(LogLevel::Warning)) EXPECT_EQ(m.find('\n'), std::string::npos) << m;
}

// A log is kept open between lines; one removed or replaced behind the game's back still gets the
// lines that follow, at its path.
TEST_F(PlatformTest, EventLogRemovedOrReplacedKeepsItsLaterLines) {
  const std::string path = UserDataFolder::File("events.jsonl");
  EventRecorder::Append("events.jsonl", json{{"n", 1}});
  EventRecorder::Append("events.jsonl", json{{"n", 2}});
  // Both lines must be read back before the file is removed: one still queued at that point would
  // land in the new file and upset the count of 1 below.
  ASSERT_EQ(EventRecorder::ReadAll("events.jsonl").size(), 2u);
  std::filesystem::remove(path);
  EventRecorder::Append("events.jsonl", json{{"n", 3}});
  auto lines = EventRecorder::ReadAll("events.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["n"], 3);
  std::filesystem::rename(path, path + ".old");
  { std::ofstream(path) << "{\"n\": 0}\n"; }
  EventRecorder::Append("events.jsonl", json{{"n", 4}});
  lines = EventRecorder::ReadAll("events.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["n"], 0);
  EXPECT_EQ(lines[1]["n"], 4);
}

// Lines are queued for the recorder's writer; far more than its queue holds at once, and lines too
// long for a queue slot, still all arrive, each once, in the order they were recorded.
TEST_F(PlatformTest, EventLogKeepsEveryLineInOrderPastItsQueue) {
  const std::string longText(3000, 'x');
  for (int n = 0; n < 400; ++n) {
    // Picks n = 7, 57, ... 357, so 8 long lines sit among 392 short ones; if long lines took a
    // quicker or slower way to the file, the order check below would show it. AppendFields takes
    // the inside of a JSON object, without braces.
    if (n % 50 == 7) EventRecorder::Append("events.jsonl", json{{"n", n}, {"text", longText}});
    else EventRecorder::AppendFields("events.jsonl", "\"n\":" + std::to_string(n));
  }
  auto lines = EventRecorder::ReadAll("events.jsonl");
  ASSERT_EQ(lines.size(), 400u);
  for (int n = 0; n < 400; ++n) {
    EXPECT_EQ(lines[n]["n"], n);
    // No frame is run in this test, so one frame count holds for all the lines.
    EXPECT_EQ(lines[n]["frame"], engine.GetTime().frameCount);
  }
}

// A forked child (the level tools play sessions that way) records through a writer of its own: its
// line reaches the file without a flush, and none of the parent's lines is written twice.
TEST_F(PlatformTest, AForkedChildRecordsItsOwnLinesAndNoneOfTheParents) {
  // Not flushed on purpose: lines still waiting at the fork are copied into the child's memory,
  // which is how they could end up written twice.
  for (int n = 0; n < 60; ++n) EventRecorder::AppendFields("events.jsonl", "\"n\":" + std::to_string(n));
  const std::string path = UserDataFolder::File("events.jsonl");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    EventRecorder::AppendFields("events.jsonl", "\"child\":true");
    for (int i = 0; i < 400; ++i) {  // up to 4 s for the child's writer to put the line on disk
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      // The child must leave with _exit and never return into the test body: the fixture's
      // teardown would then run in the child too and delete the folder the parent is still using.
      // Status 0 means the line was seen, 3 that the wait ran out.
      if (text.str().find("\"child\":true") != std::string::npos) _exit(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    _exit(3);
  }
  int status = 0;
  // Waiting first guarantees that the child's line is on disk, or has failed to get there, before
  // the parent reads the file.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's line never reached the file";
  // One more line after the fork shows that the parent's own writer still works.
  EventRecorder::AppendFields("events.jsonl", "\"n\":60");
  auto lines = EventRecorder::ReadAll("events.jsonl");
  std::vector<int> parents;
  int children = 0;
  for (const json& line : lines) {
    // The child's line may fall anywhere among the parent's, so it is counted apart and only the
    // parent's lines are checked for order.
    if (line.contains("child")) ++children;
    else parents.push_back(line["n"].get<int>());
  }
  EXPECT_EQ(children, 1);
  ASSERT_EQ(parents.size(), 61u);
  for (int n = 0; n <= 60; ++n) EXPECT_EQ(parents[n], n);
}

// Analytics lines are formatted by hand; every event name comes back as it was sent.
TEST_F(PlatformTest, AnalyticsEventNamesComeBackAsSent) {
  // Covers what JSON has to escape (quotes, backslash, tab, newline, bare control characters) and
  // what has to pass through unchanged (two-byte UTF-8, an empty name).
  const std::string names[] = {"hint", "say \"hi\"", "back\\slash", "tab\tand\nnewline", std::string("\x01\x1f", 2),
                               "caf\xc3\xa9", ""};
  auto& analytics = Platform::Analytics();
  for (const std::string& name : names) analytics.DesignEvent(name);
  auto lines = EventRecorder::ReadAll("analytics.jsonl");
  ASSERT_EQ(lines.size(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(lines[i]["call"], "design");
    EXPECT_EQ(lines[i]["eventId"], names[i]) << i;
    // Initialize is not called here; events sent before it are still recorded, but marked.
    EXPECT_EQ(lines[i]["beforeInitialize"], true) << i;
  }
}

TEST_F(PlatformTest, SocialAndAnalyticsCallsAreRecordedInOrder) {
  auto& social = Platform::Social();
  EXPECT_FALSE(social.IsInitialized());
  social.Init();
  EXPECT_TRUE(social.IsInitialized());
  social.LogAppEvent("level_start", 3.0f, {{"level", 3}});
  social.LogAppEvent("fb_mobile_spent_credits", std::nullopt, {{"param", std::string("x")}});
  auto s = EventRecorder::ReadAll("social.jsonl");
  // The two IsInitialized queries are recorded as well, at positions 0 and 2 around init, which
  // makes five lines with the two events.
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0]["call"], "is_initialized");
  EXPECT_EQ(s[0]["result"], false);
  EXPECT_EQ(s[1]["call"], "init");
  EXPECT_EQ(s[1]["onInitComplete"], false);
  EXPECT_EQ(s[2]["result"], true);
  EXPECT_EQ(s[3]["name"], "level_start");
  EXPECT_EQ(s[3]["valueToSum"], 3.0);
  EXPECT_EQ(s[3]["parameters"], json({{"level", 3}}));
  // A missing value leaves the key out; it is not written as null.
  EXPECT_FALSE(s[4].contains("valueToSum"));
  EXPECT_EQ(s[4]["parameters"]["param"], "x");

  // Moves the frame count to 1, the frame expected in the analytics line below.
  engine.Frame(1.0f / 60);
  Platform::Analytics().Initialize();
  Platform::Analytics().ProgressionEvent(ProgressionStatus::Complete, "0007");
  Platform::Analytics().DesignEvent("tap \"quoted\"\nline");
  auto a = EventRecorder::ReadAll("analytics.jsonl");
  ASSERT_EQ(a.size(), 3u);
  // Comparing the whole object also proves that no beforeInitialize mark is left once Initialize
  // has been called.
  EXPECT_EQ(a[1], json({{"call", "progression"}, {"status", "complete"}, {"progression", "0007"}, {"frame", 1}}));
  EXPECT_EQ(a[2]["eventId"], "tap \"quoted\"\nline");  // one line per call, whatever the text
}

TEST_F(PlatformTest, HapticsRecordEachPulse) {
  Platform::Haptics().LightImpact();
  Platform::Haptics().LightImpact();
  auto h = EventRecorder::ReadAll("haptics.jsonl");
  // Two pulses within one frame stay two lines; they are not merged.
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0]["call"], "light_impact");
}

TEST_F(PlatformTest, AttributionTokenComesFromConfigurationAndIsNeverRecorded) {
  struct Case {
    const char* env;   // nullptr: unset
    const char* file;  // nullptr: no platform.json
    const char* token;
    bool warns;
  } cases[] = {
      {nullptr, nullptr, "", false},
      {"abcdef123456", nullptr, "abcdef123456", false},
      {"", R"({"attributionAppToken": "abcdef123456"})", "", false},  // an empty variable switches it off
      {nullptr, R"({"attributionAppToken": "zyxwvu987654"})", "zyxwvu987654", false},
      {"ABCDEF123456", nullptr, "", true},
      {"abc", nullptr, "", true},
      {nullptr, R"({"attributionAppToken": 12})", "", true},
      {nullptr, "{not json", "", true},
      {nullptr, R"({"other": 1})", "", false},
  };
  for (const auto& c : cases) {
    // Set but empty is not the same as unset: the empty variable overrides the token in
    // platform.json, while an unset one lets the file decide.
    if (c.env) setenv(PlatformConfig::kTokenVariable, c.env, 1);
    else unsetenv(PlatformConfig::kTokenVariable);
    // Clears the file left by the previous case; removing one that does not exist is not an error.
    std::filesystem::remove(dir.Path() + "/platform.json");
    if (c.file) WriteFile("platform.json", c.file);
    // A new capture for each case keeps the warning count from including earlier cases.
    LogCapture log;
    EXPECT_EQ(PlatformConfig::AttributionAppToken(), c.token) << (c.env ? c.env : "-") << " " << (c.file ? c.file : "-");
    EXPECT_EQ(log.Count(LogLevel::Warning), c.warns ? 1 : 0) << (c.env ? c.env : "-") << " " << (c.file ? c.file : "-");
    // The warning about a malformed token must not quote it.
    for (const auto& e : log.Entries()) {
      EXPECT_EQ(e.message.find("ABCDEF123456"), std::string::npos);
    }
  }

  LogCapture log;
  auto* host = SceneObject::Create("Attribution");
  // The host has to exist before Start: adding it writes the host_created line, and the start line
  // then reports "host" as true.
  host->AddComponent<AttributionHost>();
  AttributionConfig config("abcdef123456", AttributionEnvironment::Production, true);
  config.sendInBackground = true;
  Platform::Attribution().Start(config);
  // A second Start is still recorded, as a line marked "ignored".
  Platform::Attribution().Start(config);
  EXPECT_TRUE(Platform::Attribution().IsStarted());
  // Searches the raw text, so the token would be found in whatever field it appeared; the log says
  // only that one was given.
  std::string text = ReadFile("attribution.jsonl");
  EXPECT_EQ(text.find("abcdef123456"), std::string::npos);
  auto lines = EventRecorder::ReadAll("attribution.jsonl");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["call"], "host_created");
  EXPECT_EQ(lines[1]["appTokenGiven"], true);
  EXPECT_EQ(lines[1]["environment"], "production");
  EXPECT_EQ(lines[1]["logLevel"], "info");
  EXPECT_EQ(lines[1]["host"], true);
  EXPECT_FALSE(lines[1].contains("ignored"));
  EXPECT_EQ(lines[2]["ignored"], true);
  for (const auto& e : log.Entries()) EXPECT_EQ(e.message.find("abcdef123456"), std::string::npos);
}

TEST_F(PlatformTest, PrivacyAddressComesFromConfigurationWithTheAuthoredOneAsDefault) {
  const std::string authored = "https://example.com/privacy-policy";
  struct Case {
    const char* env;   // nullptr: unset
    const char* file;  // nullptr: no platform.json
    const char* url;
    bool warns;
  } cases[] = {
      {nullptr, nullptr, "https://example.com/privacy-policy", false},
      {"https://ropepose.example/privacy", R"({"privacyPolicyUrl": "https://other.example/p"})", "https://ropepose.example/privacy", false},
      {nullptr, R"({"privacyPolicyUrl": "https://other.example/p"})", "https://other.example/p", false},
      {nullptr, R"({"privacyPolicyUrl": "file:///etc/passwd"})", "https://example.com/privacy-policy", true},
      {"javascript:alert(1)", nullptr, "https://example.com/privacy-policy", true},
      {nullptr, R"({"privacyPolicyUrl": 7})", "https://example.com/privacy-policy", true},
      {nullptr, R"({"attributionAppToken": "abcdef123456"})", "https://example.com/privacy-policy", false},
  };
  // The variable wins over platform.json, which wins over the authored address. A value that is
  // refused or not a string gives the authored address and one warning; a file without the key
  // gives it silently.
  for (const auto& c : cases) {
    if (c.env) setenv(PlatformConfig::kPrivacyVariable, c.env, 1);
    else unsetenv(PlatformConfig::kPrivacyVariable);
    std::filesystem::remove(dir.Path() + "/platform.json");
    if (c.file) WriteFile("platform.json", c.file);
    LogCapture log;
    EXPECT_EQ(PlatformConfig::PrivacyPolicyUrl(authored), c.url) << (c.env ? c.env : "-") << " " << (c.file ? c.file : "-");
    EXPECT_EQ(log.Count(LogLevel::Warning), c.warns ? 1 : 0) << (c.env ? c.env : "-") << " " << (c.file ? c.file : "-");
  }
}

// Does not use the fixture, which would supply a folder. With none, File returns an empty path and
// calls to the services go through without leaving anything to read back.
TEST(PlatformNoFolder, RunsWithoutADataFolderRecordNothing) {
  Platform::Reset();
  Engine engine;  // settings in memory, no folder
  EXPECT_EQ(UserDataFolder::Current(), "");
  EXPECT_EQ(UserDataFolder::File("analytics.jsonl"), "");
  Platform::Analytics().ProgressionEvent(ProgressionStatus::Start, "0001");
  EXPECT_TRUE(EventRecorder::ReadAll("analytics.jsonl").empty());
  // A default folder is still known, so the empty Current above comes from this engine's settings
  // and not from a failed lookup.
  EXPECT_FALSE(UserDataFolder::Default().empty());
}

TEST(PlatformNoFolder, UnwritableLogWarnsOnceAndPlayGoesOn) {
  Platform::Reset();
  LogCapture log;
  // Folders cannot be created under /proc, even by root, so opening the log fails whoever runs the
  // test.
  Engine engine(EngineConfig{"/proc/ropepose-no-such-folder"});
  log.Clear();  // the settings store's own complaint is not what this test is about
  Platform::Haptics().LightImpact();
  Platform::Haptics().LightImpact();
  // Lines are queued, so a failure to write may only show up when the queue is emptied; without
  // this the count below could be taken too early.
  EventRecorder::Flush();
  // Two pulses fail but only the first is reported, which keeps a long session from filling the
  // log.
  ASSERT_EQ(log.Count(LogLevel::Warning), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "haptics.jsonl"));
}

}  // namespace
