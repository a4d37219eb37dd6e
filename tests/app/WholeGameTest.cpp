// The whole game from a fresh install: boot, every level in order through the real pointer input,
// then past the last level into the random phase. Everything is asserted from outside the
// process: its report, the settings store and the analytics log in its data folder.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/SceneManager.h"
#include "engine/core/Settings.h"
#include "engine/platform/EventRecorder.h"

namespace fs = std::filesystem;

namespace {

// The levels of the build list (index 0 is the boot scene); 0 when it cannot be read.
int LevelCount() {
  engine::SceneManager list;
  std::string error;
  if (!list.LoadBuildList(std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json", error)) return 0;
  return list.SceneCountInBuildSettings() - 1;
}

struct GameRun {
  int status = -1;
  std::string out;
};

// Runs the game with the arguments, capturing its standard output (and its log too when
// `withLog`); `env` is put before the command ("SDL_AUDIODRIVER=dummy").
GameRun Play(const std::vector<std::string>& args, const std::string& env = "", bool withLog = false) {
  std::string command = env + (env.empty() ? "" : " ") + std::string(ROPEPOSE_BIN);
  for (const auto& a : args) command += " '" + a + "'";
  command += withLog ? " 2>&1" : " 2>/dev/null";
  GameRun r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer;
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) r.out.append(buffer.data(), n);
  r.status = pclose(pipe);
  return r;
}

std::vector<std::string> Progressions(const fs::path& dataDir) {
  std::vector<std::string> out;
  engine::platform::EventRecorder::Flush();  // lines queued by the game reach the file first
  std::ifstream in(dataDir / "analytics.jsonl");
  std::string line;
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.value("call", "") == "progression")
      out.push_back(j.value("status", "") + " " + j.value("progression", ""));
  }
  return out;
}

char Digit(int n) { return static_cast<char>('0' + n); }

std::string Code(int level) {
  std::string s = "0000" + std::to_string(level);
  return s.substr(s.size() - 4);
}

struct WholeGame : ::testing::Test {
  fs::path data = fs::temp_directory_path() / ("ropepose-whole-game-" + std::to_string(getpid()));
  WholeGame() { fs::remove_all(data); }
  ~WholeGame() override { fs::remove_all(data); }
};

}  // namespace

TEST_F(WholeGame, FreshInstallPlaysEveryLevelThenGoesRandom) {
  const int kLevels = LevelCount();
  ASSERT_GT(kLevels, 0) << "the build list names no level";
  // Time enough for every level's solution, its win and the screens between.
  GameRun first = Play({"--headless", "--autoplay", "--data-dir", data.string(), "--frames", std::to_string(3400 * kLevels)});
  ASSERT_EQ(first.status, 0) << first.out;
  for (int i = 1; i <= kLevels; ++i) {
    std::string line = "autoplay level " + std::to_string(i) + " (level" + std::string(1, Digit(i / 10)) +
                       std::string(1, Digit(i % 10)) + "): played";
    EXPECT_NE(first.out.find(line + (i == 1 ? ", tutorial shown\n" : "\n")), std::string::npos) << line << "\n" << first.out;
  }

  {
    engine::Settings settings;
    settings.Open((data / "settings.db").string());
    // Past the last level the stored level stays at the build list's end: the random phase.
    EXPECT_EQ(settings.GetInt("CurrentScene", -1), kLevels + 1);
    EXPECT_EQ(settings.GetInt("TotalFinishedScenes", -1), kLevels + 1);
    EXPECT_EQ(settings.GetInt("PlayerMoney", -1), 22 * kLevels);
    EXPECT_EQ(settings.GetInt("Tutorial", 0), 1);
  }

  std::vector<std::string> expected;
  for (int i = 1; i <= kLevels; ++i) {
    expected.push_back("start " + Code(i));
    expected.push_back("complete " + Code(i));
  }
  expected.push_back("start " + Code(kLevels + 1));
  EXPECT_EQ(Progressions(data), expected);

  // The same install again, back on the first level: the tutorial has been seen.
  GameRun again = Play({"--headless", "--autoplay", "--level", "1", "--data-dir", data.string(), "--frames", "900"});
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("autoplay level 1 (level01): played\n"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("tutorial shown"), std::string::npos) << again.out;
  engine::Settings settings;
  settings.Open((data / "settings.db").string());
  EXPECT_EQ(settings.GetInt("CurrentScene", -1), kLevels + 1);
  EXPECT_EQ(settings.GetInt("PlayerMoney", -1), 22 * (kLevels + 1));
}

TEST_F(WholeGame, HeadlessRunsRepeatExactly) {
  auto hash = [&](const std::string& dir) {
    GameRun r = Play({"--headless", "--frames", "240", "--data-dir", dir, "--seed", "7"});
    EXPECT_EQ(r.status, 0);
    auto at = r.out.find("hash=");
    return at == std::string::npos ? std::string("none") : r.out.substr(at);
  };
  std::string a = hash((data / "a").string()), b = hash((data / "b").string());
  EXPECT_NE(a, "none");
  EXPECT_EQ(a, b);
}

// --frame-times in a headless run: one line per level left, with the engine frame's median under
// its own name and no figure that a headless run cannot measure; the run itself is the same run.
TEST_F(WholeGame, HeadlessFrameTimesNameWhatTheyMeasure) {
  const std::vector<std::string> args = {"--headless", "--level", "2", "--frames", "90", "--seed", "7"};
  std::vector<std::string> timed = args;
  timed.insert(timed.end(), {"--frame-times", "--data-dir", (data / "timed").string()});
  std::vector<std::string> plain = args;
  plain.insert(plain.end(), {"--data-dir", (data / "plain").string()});
  GameRun t = Play(timed), p = Play(plain);
  ASSERT_EQ(t.status, 0);
  const auto at = t.out.find("frame-times ");
  ASSERT_NE(at, std::string::npos) << t.out;
  const std::string line = t.out.substr(at + 12, t.out.find('\n', at) - at - 12);
  auto j = nlohmann::json::parse(line, nullptr, false);
  ASSERT_TRUE(j.is_object()) << line;
  EXPECT_EQ(j.value("level", -1), 2);
  EXPECT_EQ(j.value("frames", 0), 90);
  EXPECT_GT(j.value("frame_median_ms", 0.0), 0.0);
  EXPECT_FALSE(j.contains("work_median_ms")) << "no events are taken in headless";
  EXPECT_FALSE(j.contains("interval_median_ms")) << "nothing paces a headless run";
  EXPECT_EQ(t.out.substr(t.out.find("hash=")), p.out.substr(p.out.find("hash=")));
}

TEST_F(WholeGame, BadArgumentsAreRefusedWithAReason) {
  EXPECT_NE(Play({"--headless", "--level", "99", "--data-dir", data.string()}).status, 0);
  EXPECT_NE(Play({"--headless", "--size", "tiny", "--data-dir", data.string()}).status, 0);
  EXPECT_NE(Play({"--headless", "--assets", (data / "no-such-folder").string(), "--data-dir", data.string()}).status, 0);
  fs::create_directories(data);
  std::ofstream(data / "bad.json") << "[{\"frame\": 1, \"type\": \"tap\"}]";
  EXPECT_NE(Play({"--headless", "--input", (data / "bad.json").string(), "--data-dir", data.string()}).status, 0);
}

// Sound as the player hears it: on SDL's dummy audio device the mixer starts the effects of
// play (its report closes the run), the stored sound switch silences them, and without a usable
// audio driver the same game runs silent with one line in the log.
TEST_F(WholeGame, SoundOnTheDummyDeviceAndSilentWithout) {
  struct Case {
    const char* name;
    std::string env;
    bool soundOff;
    bool opened;
    std::vector<std::string> heard;  // effects started at least once
  };
  const Case cases[] = {
      {"dummy device", "SDL_AUDIODRIVER=dummy", false, true, {"grab", "cuff", "winch0", "win", "tap", "music"}},
      {"sound and music switched off", "SDL_AUDIODRIVER=dummy", true, true, {}},
      {"no audio driver", "SDL_AUDIODRIVER=no-such-driver", false, false, {}},
  };
  std::string silentHash;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = data / c.name;
    fs::create_directories(dir);
    if (c.soundOff) {
      engine::Settings settings;
      settings.Open((dir / "settings.db").string());
      settings.SetInt("Sound", 1);
      settings.SetInt("Music", 1);
    }
    GameRun r = Play({"--headless", "--autoplay", "--level", "1", "--data-dir", dir.string(), "--frames", "700"}, c.env, true);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("autoplay level 1 (level01): played"), std::string::npos) << r.out;
    auto report = r.out.find("audio started=");
    EXPECT_EQ(report != std::string::npos, c.opened) << r.out;
    if (!c.opened) {
      EXPECT_NE(r.out.find("playing silent"), std::string::npos) << r.out;
    }
    if (c.opened && c.heard.empty()) {
      EXPECT_NE(r.out.find("audio started=0 "), std::string::npos) << r.out;
    }
    std::string line = report == std::string::npos ? "" : r.out.substr(report, r.out.find('\n', report) - report);
    for (const auto& effect : c.heard) EXPECT_NE(line.find(" " + effect + " "), std::string::npos) << effect << ": " << line;
    // Sound never changes the game: with the switch on, heard or not, the runs end in the same
    // state (switched off, the panel shows the other control).
    std::string hash = r.out.substr(r.out.find("hash="), 21);
    if (c.soundOff) continue;
    if (silentHash.empty()) silentHash = hash;
    EXPECT_EQ(hash, silentHash);
  }
}

// Autoplay keeps a picture of each level as it plays when frames are drawn, and none when told
// not to (the browser asks so unless the page's address wants them: they would fill its storage).
TEST_F(WholeGame, AutoplayKeepsLevelPicturesUnlessToldNot) {
  struct Case {
    const char* name;
    bool noShots;
  };
  for (const Case c : {Case{"pictures", false}, Case{"no pictures", true}}) {
    SCOPED_TRACE(c.name);
    fs::path dir = data / c.name;
    fs::create_directories(dir);
    std::vector<std::string> args = {"--headless", "--autoplay",  "--level", "1", "--data-dir", dir.string(), "--frames",
                                     "600",        "--size",       "144x256", "--screenshot", (dir / "last.png").string()};
    if (c.noShots) args.push_back("--no-shots");
    // The system's software GL driver keeps a few allocations to the end of the process, made from
    // a library it has already unloaded when the sanitizer build's leak check runs; the game's own
    // allocations are checked by the tests that draw in-process.
    GameRun r = Play(args, "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 SDL_VIDEODRIVER=offscreen", true);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_NE(r.out.find("autoplay level 1 (level01): played"), std::string::npos) << r.out;
    if (r.out.find("no screenshot") != std::string::npos) GTEST_SKIP() << "no offscreen drawing here: " << r.out;
    EXPECT_TRUE(fs::exists(dir / "last.png")) << r.out;
    int pictures = 0;
    if (fs::is_directory(dir / "screenshots"))
      for (const auto& f : fs::directory_iterator(dir / "screenshots")) pictures += f.path().extension() == ".png";
    if (c.noShots)
      EXPECT_EQ(pictures, 0);
    else
      EXPECT_GE(pictures, 2) << "the level in play and solved";
  }
}
