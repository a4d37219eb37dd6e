// Hostile files against every reader of outside data. Each case runs in a child process, so a
// crash, a stack overflow or a runaway allocation shows as a failed case instead of ending the
// test program; the parent times the child and reads its peak memory.
//
// Small files live in tests/data/hostile/; large and special ones (deep nesting, a 200 MB file,
// a pipe, symbolic links, templates that fan out) are made here, in a copy of that folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include "engine/platform/PlatformConfig.h"
#include "session/RegisterAll.h"

namespace fs = std::filesystem;

namespace {

enum class Reader { Scene, Tuning, Pose, BuildList, Input, Platform, RelativeBuildList };

struct Case {
  const char* file;     // inside the hostile folder, or absolute
  Reader reader;
  const char* message;  // what the refusal says; nullptr: the file is good and loads
};

// The sanitizer build reads the same files an order of magnitude slower and keeps shadow memory
// beside the heap: its bounds are scaled, so they still catch a reader that runs away. (gcc says
// so with __SANITIZE_ADDRESS__, clang with __has_feature.)
#if defined(__SANITIZE_ADDRESS__)
#define RP_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RP_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(RP_ADDRESS_SANITIZER)
constexpr double kSlowdown = 12.0;
constexpr long kMemoryFactor = 4;
#else
constexpr double kSlowdown = 1.0;
constexpr long kMemoryFactor = 1;
#endif

// The reader's own time (processor seconds), so a busy machine does not fail the case; a child
// still running after kHangSeconds of wall time is killed as hung.
constexpr double kMaxSeconds = 2.0 * kSlowdown;
constexpr double kHangSeconds = 20.0 * kSlowdown;
constexpr long kMaxMemoryKb = 256 * 1024 * kMemoryFactor;

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string Deep(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

// Makes the files no one would keep in the repository.
void Generate(const fs::path& root) {
  Write(root / "scenes/deep_layer.json", "{\"objects\": [{\"name\": \"A\", \"layer\": " + Deep(100000) + "}]}");
  std::string nested;
  for (int i = 0; i < 100000; ++i) nested += "{\"name\": \"a\", \"children\": [";
  Write(root / "scenes/deep_children.json", "{\"objects\": [" + nested);
  Write(root / "deep.json", Deep(100000));
  Write(root / "platform/deep/platform.json", "{\"attributionAppToken\": " + Deep(30000) + "}");  // under 64 KB
  Write(root / "platform/large/platform.json", "{\"attributionAppToken\": \"" + std::string(100000, 'a') + "\"}");

  // A 200 MB scene, sparse: refused by its size before a byte is read.
  {
    std::ofstream(root / "scenes/huge.json");
    fs::resize_file(root / "scenes/huge.json", 200u << 20);
  }
  ::mkfifo((root / "scenes/pipe.json").c_str(), 0600);

  // Nine templates, each holding ten copies of the one before: 10^8 objects if expanded.
  Write(root / "templates/fan/T1.json", R"({"name": "Leaf"})");
  for (int level = 2; level <= 9; ++level) {
    std::string children;
    for (int i = 0; i < 10; ++i)
      children += std::string(i ? ", " : "") + "{\"template\": \"templates/fan/T" + std::to_string(level - 1) + ".json\"}";
    Write(root / ("templates/fan/T" + std::to_string(level) + ".json"),
          "{\"name\": \"T" + std::to_string(level) + "\", \"children\": [" + children + "]}");
  }
  Write(root / "scenes/fan_out.json", R"({"objects": [{"template": "templates/fan/T9.json"}]})");

  // A 3 MB template used twelve times.
  Write(root / "templates/Heavy.json", "{\"name\": \"" + std::string(3u << 20, 'h') + "\"}");
  std::string copies;
  for (int i = 0; i < 12; ++i) copies += std::string(i ? ", " : "") + "{\"template\": \"Heavy\"}";
  Write(root / "scenes/heavy_copies.json", "{\"objects\": [" + copies + "]}");

  // 60000 components on one object, well under the size limit.
  std::string components;
  for (int i = 0; i < 60000; ++i) components += std::string(i ? "," : "") + "{\"kind\": \"BoxCollider\"}";
  Write(root / "scenes/many_components.json", "{\"objects\": [{\"name\": \"A\", \"components\": [" + components + "]}]}");

  // Links that lead out of the assets folder.
  fs::create_symlink(fs::path(ROPEPOSE_SOURCE_DIR) / "assets/templates/System.json", root / "templates/Link.json");
  fs::create_symlink("/dev/zero", root / "tuning/zero_device.json");
}

std::string Wrapped(const char* field, const std::string& asset) {
  return std::string(R"({"objects": [{"name": "S", "components": [{"kind": "SystemConfigs", ")") + field + "\": \"" +
         asset + "\"}]}]}";
}

// Runs in the child: true when the reader accepted the file, else `error` is its message.
bool Read(const Case& c, const fs::path& root, std::string& error) {
  const fs::path file = fs::path(c.file).is_absolute() ? fs::path(c.file) : root / c.file;
  engine::EngineConfig config;
  config.headless = true;
  config.dataDir = (c.reader == Reader::Platform ? file : root / "data").string();
  engine::Engine e(config);
  session::RegisterAllKinds();
  engine::data::Assets::SetRoot(root);
  engine::Scene scene("hostile", 1);
  switch (c.reader) {
    case Reader::Scene: return engine::data::LoadSceneFile(scene, file.string(), error);
    case Reader::Tuning: return engine::data::LoadSceneText(scene, Wrapped("GeneralConfigs", c.file), "level.json", error);
    case Reader::Pose: return engine::data::LoadSceneText(scene, Wrapped("CharacterPosition", c.file), "level.json", error);
    case Reader::BuildList: return engine::SceneManager().LoadBuildList(file.string(), error);
    case Reader::Input: return engine::InputScript::Load(file.string(), error).has_value();
    case Reader::Platform: {
      engine::LogCapture log;
      const std::string token = engine::platform::PlatformConfig::AttributionAppToken();
      for (const auto& m : log.Messages(engine::LogLevel::Warning)) error += m;
      return error.empty() && !token.empty();
    }
    case Reader::RelativeBuildList: {
      // The way a player types it: relative to the folder the game runs in.
      if (::chdir(ROPEPOSE_SOURCE_DIR) != 0) return false;
      engine::SceneManager scenes;
      if (!scenes.LoadBuildList(c.file, error)) return false;
      engine::data::Assets::SetRoot(fs::path(c.file).parent_path());
      return engine::data::LoadSceneFile(scene, scenes.BuildList()[1], error);
    }
  }
  return false;
}

struct Outcome {
  bool finished = false, accepted = false;
  std::string message;
  double seconds = 0;  // processor time of the child
  long memoryKb = 0;
  std::string crash;
};

Outcome RunInChild(const Case& c, const fs::path& root) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
#if !defined(RP_ADDRESS_SANITIZER)
    // A backstop so a runaway reader fails here instead of taking the machine's memory.
    rlimit as{2048ul << 20, 2048ul << 20};
    ::setrlimit(RLIMIT_AS, &as);
#endif
    engine::Log::SetStderrEnabled(false);
    std::string error;
    const bool ok = Read(c, root, error);
    const std::string out = (ok ? "A" : "R") + error;
    ssize_t written = ::write(pipeFds[1], out.data(), out.size());
    (void)written;
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  Outcome o;
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<size_t>(n));
  });
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (done == pid) break;
    if (o.seconds > kHangSeconds) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      o.crash = "still running after " + std::to_string(kHangSeconds) + " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  reader.join();
  ::close(pipeFds[0]);
  o.memoryKb = usage.ru_maxrss;
  o.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (o.crash.empty() && WIFSIGNALED(status)) o.crash = "killed by signal " + std::to_string(WTERMSIG(status));
  if (o.crash.empty() && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
    o.crash = "exited with " + std::to_string(WEXITSTATUS(status));
  if (o.crash.empty() && received.empty()) o.crash = "said nothing";
  o.finished = o.crash.empty();
  if (o.finished) {
    o.accepted = received[0] == 'A';
    o.message = received.substr(1);
  }
  return o;
}

class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("ropepose-hostile-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::copy(fs::path(ROPEPOSE_SOURCE_DIR) / "tests/data/hostile", root, fs::copy_options::recursive);
    Generate(root);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(HostileFiles, EveryReaderRefusesWithFilePlaceAndReasonAndNeverCrashes) {
  const Case cases[] = {
      // Scene files.
      {"scenes/number_overflow.json", Reader::Scene, "number_overflow.json: /: not valid JSON: [json.exception.out_of_range.406] number overflow parsing '1e400'"},
      {"scenes/float_overflow.json", Reader::Scene, "/objects/0/position/0: the number 1e+300 is too large for this field"},
      {"scenes/float_past_max.json", Reader::Scene, "/objects/0/position/1: the number 3.5e+38 is too large for this field"},
      {"scenes/layer_wraps.json", Reader::Scene, "/objects/0/layer: unknown layer 4294967297"},
      {"scenes/layer_negative.json", Reader::Scene, "/objects/0/layer: unknown layer -1"},
      {"scenes/layer_list.json", Reader::Scene, "/objects/0/layer: unknown layer a list"},
      {"scenes/deep_layer.json", Reader::Scene, "deep_layer.json: /: not valid JSON: lists and objects are nested more than 128 levels deep"},
      {"scenes/deep_children.json", Reader::Scene, "nested more than 128 levels deep"},
      {"scenes/enum_wraps.json", Reader::Scene, "/objects/0/components/0/Alignment: the whole number 4294967297 is outside what this field holds"},
      {"scenes/int_past_range.json", Reader::Scene, "/objects/0/components/0/Sides: value 4294967299 is outside the range [3, 64]"},
      {"scenes/range_minimum.json", Reader::Scene, nullptr},
      {"scenes/range_below_minimum.json", Reader::Scene, "/objects/0/components/0/Resolution: value 0.00099 is outside the range [0.001, 100]"},
      {"scenes/control_key.json", Reader::Scene, "/objects/0/bad\\nkey\\x1b[31m: unknown object key \"bad\\nkey\\x1b[31m\""},
      {"scenes/name_number.json", Reader::Scene, "/objects/0/name: expected a string"},
      {"scenes/huge.json", Reader::Scene, "huge.json: /: is 209715200 bytes (200 MB), over the limit of 4194304 bytes (4 MB)"},
      {"scenes/pipe.json", Reader::Scene, "pipe.json: /: is not a regular file"},
      {"/dev/zero", Reader::Scene, "/dev/zero: /: is not a regular file"},
      {"scenes", Reader::Scene, "scenes: /: is a folder, not a file"},
      {"scenes/missing.json", Reader::Scene, "missing.json: /: cannot be read (No such file or directory)"},
      // Templates.
      {"scenes/fan_out.json", Reader::Scene, "the file builds more than 20000 objects (templates expanded)"},
      {"scenes/heavy_copies.json", Reader::Scene, "the file's templates expand to more than 32 MB of object descriptions"},
      {"scenes/many_components.json", Reader::Scene, "/objects/0/components/50000: the file builds more than 50000 components"},
      {"scenes/template_self.json", Reader::Scene, "object template \"Self\" is more than 16 templates deep"},
      {"scenes/template_broken.json", Reader::Scene, "/objects/0/template: object template \"Broken\" is not valid JSON: [json.exception.out_of_range.406]"},
      {"scenes/template_dotdot.json", Reader::Scene, "/objects/0/template: object template \"../../../assets/templates/System\": an asset path cannot step out of the assets folder with \"..\""},
      {"scenes/template_absolute.json", Reader::Scene, "/objects/0/template: object template \"/etc/hostname.json\": an asset path is relative to the assets folder, not absolute"},
      {"scenes/template_symlink.json", Reader::Scene, "object template \"Link\": the asset path leads out of the assets folder"},
      {"scenes/set_not_object.json", Reader::Scene, "/objects/0/set/:SystemConfigs: expected the component's fields as an object"},
      // Assets named by scenes.
      {"scenes/asset_dotdot.json", Reader::Scene, "/objects/0/components/0/GeneralConfigs: asset file \"../../../assets/tuning/general.json\": an asset path cannot step out"},
      {"scenes/asset_absolute.json", Reader::Scene, "/objects/0/components/0/GeneralConfigs: asset file \"/etc/passwd\": an asset path is relative"},
      {"scenes/asset_device.json", Reader::Scene, "asset file \"tuning/zero_device.json\": the asset path leads out of the assets folder"},
      // Tuning.
      {"tuning/speed_overflow.json", Reader::Tuning, "in asset \"tuning/speed_overflow.json\": /PullSpeed: the number 1e+300 is too large for this field"},
      {"tuning/speed_double_overflow.json", Reader::Tuning, "asset file \"tuning/speed_double_overflow.json\" is not valid JSON: [json.exception.out_of_range.406] number overflow"},
      {"tuning/strain_out_of_range.json", Reader::Tuning, "/ElongationSrain: ElongationSrain is 2, but it must be between 0.98 and 1.3"},
      {"tuning/max_strain_low.json", Reader::Tuning, "/MaxRopeStrain: MaxRopeStrain is 0.5, but it must be at least 1"},
      {"tuning/speed_string.json", Reader::Tuning, "/PullSpeed: expected a number, found a string"},
      {"deep.json", Reader::Tuning, "asset file \"deep.json\" is not valid JSON: lists and objects are nested more than 128 levels deep"},
      // Target poses.
      {"poses/id_wraps.json", Reader::Pose, "/CharactersPointsData/0/CharacterId: the whole number 4294967296 is outside what this field holds"},
      {"poses/target_infinite.json", Reader::Pose, "/CharactersPointsData/0/PointsData/0/Position/0: the number 1e+39 is too large for this field"},
      {"poses/unknown_limb.json", Reader::Pose, "/CharactersPointsData/0/PointsData/0/Type: value 9 is not one of the 4 values of this kind"},
      {"poses/picture_dotdot.json", Reader::Pose, "/PositionImage: an asset path cannot step out of the assets folder"},
      {"poses/picture_absolute.json", Reader::Pose, "/PositionImage: an asset path is relative to the assets folder, not absolute"},
      {"poses/anchor_moved.json", Reader::Pose, "/CharactersPointsData/0/PointsData/0/Position: the first RightLeg point is the anchor"},
      {"deep.json", Reader::Pose, "nested more than 128 levels deep"},
      // The build list.
      {"lists/number_overflow.json", Reader::BuildList, "number_overflow.json:/: not valid JSON: [json.exception.out_of_range.406] number overflow parsing '1e400'"},
      {"lists/dotdot.json", Reader::BuildList, "dotdot.json:/scenes/0: a scene path cannot step out of the build list's folder"},
      {"lists/absolute.json", Reader::BuildList, "absolute.json:/scenes/0: a scene path is relative to the build list's folder, not absolute"},
      {"lists/empty.json", Reader::BuildList, "empty.json:/scenes: the build list is empty"},
      {"lists/not_path.json", Reader::BuildList, "not_path.json:/scenes/0: expected a scene file path"},
      {"lists/unknown_key.json", Reader::BuildList, "unknown_key.json:/extra: unknown key"},
      {"deep.json", Reader::BuildList, "nested more than 128 levels deep"},
      {"/dev/zero", Reader::BuildList, "/dev/zero:/: is not a regular file"},
      {"scenes/huge.json", Reader::BuildList, "huge.json:/: is 209715200 bytes (200 MB), over the limit of 262144 bytes (256 KB)"},
      {"assets/build.json", Reader::RelativeBuildList, nullptr},
      // Input scripts.
      {"input/type_number.json", Reader::Input, "type_number.json:/events/0/type: unknown event type 5 (press, move or release)"},
      {"input/type_unknown.json", Reader::Input, "type_unknown.json:/events/0/type: unknown event type \"tap\""},
      {"input/x_overflow.json", Reader::Input, "x_overflow.json:/events/0/x: expected a number of screen pixels"},
      {"input/x_double_overflow.json", Reader::Input, "x_double_overflow.json: not valid JSON: [json.exception.out_of_range.406]"},
      {"input/frame_negative.json", Reader::Input, "frame_negative.json:/events/0/frame: expected a frame number of 0 or more"},
      {"input/frame_fraction.json", Reader::Input, "frame_fraction.json:/events/0/frame: expected a frame number of 0 or more"},
      {"input/unknown_key.json", Reader::Input, "unknown_key.json:/events/0/z\\n: unknown key"},
      {"deep.json", Reader::Input, "nested more than 128 levels deep"},
      {"/dev/zero", Reader::Input, "/dev/zero: is not a regular file"},
      {"scenes/pipe.json", Reader::Input, "pipe.json: is not a regular file"},
      // platform.json in the data folder.
      {"platform/overflow", Reader::Platform, "platform.json:/: not valid JSON: [json.exception.out_of_range.406] number overflow"},
      {"platform/not_object", Reader::Platform, "platform.json:/: not a JSON object; install attribution stays off"},
      {"platform/bad_token_type", Reader::Platform, "platform.json:/attributionAppToken: expected a string"},
      {"platform/deep", Reader::Platform, "platform.json:/: not valid JSON: lists and objects are nested more than 128 levels deep"},
      {"platform/large", Reader::Platform, "platform.json:/: is 100027 bytes, over the limit of 65536 bytes (64 KB)"},
  };
  double slowest = 0;
  long largest = 0;
  std::string slowestCase, largestCase;
  for (const Case& c : cases) {
    const Outcome o = RunInChild(c, root);
    if (o.seconds > slowest) slowest = o.seconds, slowestCase = c.file;
    if (o.memoryKb > largest) largest = o.memoryKb, largestCase = c.file;
    const char* kind[] = {"scene", "tuning", "pose", "build list", "input", "platform", "relative build list"};
    SCOPED_TRACE(std::string(kind[static_cast<int>(c.reader)]) + " " + c.file);
    ASSERT_TRUE(o.finished) << o.crash;
    EXPECT_LE(o.seconds, kMaxSeconds) << "processor seconds of the reader";
    EXPECT_LE(o.memoryKb, kMaxMemoryKb) << "peak memory of the reader";
    if (!c.message) {
      EXPECT_TRUE(o.accepted) << o.message;
      continue;
    }
    EXPECT_FALSE(o.accepted);
    EXPECT_NE(o.message.find(c.message), std::string::npos) << "got:    " << o.message << "\nwanted: " << c.message;
    for (unsigned char ch : o.message) ASSERT_FALSE(ch < 0x20 || ch == 0x7f) << "one line, escaped: " << o.message;
  }
  std::printf("slowest case %s: %.3f s; most memory %s: %ld MB\n", slowestCase.c_str(), slowest, largestCase.c_str(),
              largest / 1024);
}

}  // namespace
