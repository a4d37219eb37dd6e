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
#include "engine/render/Texture.h"
#include "session/Bridges.h"
#include "session/RegisterAll.h"
#include "session/SolutionScript.h"

namespace fs = std::filesystem;

namespace {

// Play loads a scene as the game does and plays a second of it: a file is only as good as its
// first frames.
enum class Reader { Scene, Tuning, Pose, BuildList, Input, Platform, RelativeBuildList, Solution, Picture, Play };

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
constexpr long kMaxMemoryKb = 512 * 1024 * kMemoryFactor;

// The folders come first because ofstream does not create them. The stream is a temporary, so the
// file is flushed and closed when the statement ends.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// PNG files made byte by byte: a header that says what the test wants and pixel data of any size.
std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t c = 0xffffffffu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return c ^ 0xffffffffu;
}

std::string Chunk(const std::string& type, const std::string& data) {
  return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(Crc32(type + data));
}

std::string Png(uint32_t w, uint32_t h, int depth, int colour, int interlace, const std::string& zlibStream) {
  std::string header = Be32(w) + Be32(h) + static_cast<char>(depth) + static_cast<char>(colour) + '\0' + '\0' +
                       static_cast<char>(interlace);
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", zlibStream) + Chunk("IEND", "");
}

// A zlib stream of `n` zero bytes in a few bytes per kilobyte: one literal, then copies of 258.
std::string ZlibZeros(uint64_t n) {
  std::string out = "\x78\x01";
  uint32_t acc = 0;
  int used = 0;
  auto bit = [&](uint32_t b) {
    acc |= b << used;
    if (++used == 8) out += static_cast<char>(acc), acc = 0, used = 0;
  };
  auto code = [&](uint32_t c, int length) {  // Huffman codes go most significant bit first
    for (int i = length - 1; i >= 0; --i) bit((c >> i) & 1u);
  };
  bit(1), bit(1), bit(0);  // the last block, fixed codes
  code(0x30, 8);           // literal 0
  uint64_t left = n - 1;
  for (; left >= 258; left -= 258) code(0xc5, 8), code(0, 5);  // length 258, distance 1
  for (; left > 0; --left) code(0x30, 8);
  code(0, 7);  // end of block
  if (used) out += static_cast<char>(acc);
  return out + Be32(static_cast<uint32_t>((n % 65521) << 16 | 1));
}

// A zlib stream holding `raw` as it is (stored blocks).
std::string ZlibStored(const std::string& raw) {
  std::string out = "\x78\x01";
  for (size_t at = 0; at == 0 || at < raw.size(); at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    out += static_cast<char>(at + n >= raw.size() ? 1 : 0);
    out += {static_cast<char>(n & 0xff), static_cast<char>(n >> 8), static_cast<char>(~n & 0xff), static_cast<char>((~n >> 8) & 0xff)};
    out.append(raw, at, n);
  }
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  return out + Be32(b << 16 | a);
}

// The bytes of pixel data an RGBA8 picture stores: a filter byte per row of each interlace pass,
// counted pixel by pixel.
size_t StoredBytes(int w, int h, bool interlaced) {
  if (!interlaced) return static_cast<size_t>(h) * (1 + 4 * static_cast<size_t>(w));
  const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1}, dx[7] = {8, 8, 4, 4, 2, 2, 1},
            dy[7] = {8, 8, 8, 4, 4, 2, 2};
  size_t total = 0;
  for (int p = 0; p < 7; ++p) {
    size_t rows = 0, perRow = 0;
    for (int y = y0[p]; y < h; y += dy[p]) ++rows;
    for (int x = x0[p]; x < w; x += dx[p]) ++perRow;
    if (rows && perRow) total += rows * (1 + 4 * perRow);
  }
  return total;
}

// Objects that each carry a box collider, all in one place, so every one overlaps every other.
std::string StackedBoxes(int count) {
  std::string objects;
  for (int i = 0; i < count; ++i)
    objects += std::string(i ? "," : "") + R"({"name": "B", "components": [{"kind": "BoxCollider"}]})";
  return "{\"objects\": [" + objects + "]}";
}

// Rigid bodies, each with its box, all in one place: every body touches every other.
std::string StackedBodies(int count) {
  std::string objects;
  for (int i = 0; i < count; ++i)
    objects += std::string(i ? "," : "") + R"({"name": "D", "components": [{"kind": "BoxCollider"}, {"kind": "Rigidbody"}]})";
  return "{\"objects\": [" + objects + "]}";
}

// A rope of 201 particles (paid out to 20 units) at 8 substeps, colliding with `boxes` boxes
// stacked where it hangs.
std::string RopeAmongBoxes(int boxes) {
  std::string objects = R"({"name": "R", "components": [{"kind": "Rope", "InitialLength": 2, "CollideLayers": 4294967295}]})";
  for (int i = 0; i < boxes; ++i)
    objects += R"(, {"name": "S", "position": [0, -1, 0], "components": [{"kind": "BoxCollider", "Size": [0.5, 0.5, 0.5]}]})";
  return "{\"objects\": [" + objects + "]}";
}

// `count` hanging ropes side by side, each with the given fields.
std::string Ropes(int count, const std::string& fields) {
  std::string objects;
  for (int i = 0; i < count; ++i)
    objects += std::string(i ? "," : "") + "{\"name\": \"R\", \"position\": [" + std::to_string(i * 0.1) +
               ", 0, 0], \"components\": [{\"kind\": \"Rope\", " + fields + "}]}";
  return "{\"objects\": [" + objects + "]}";
}

// Deep(3) gives "[[[]]]": the brackets match, so depth is the one thing to refuse.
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

  // Colliders and ropes: at the limits a file plays in time, past them it is refused.
  Write(root / "scenes/colliders_at_limit.json", StackedBoxes(2000));
  Write(root / "scenes/colliders_past_limit.json", StackedBoxes(2001));
  std::string boxes;
  for (int i = 0; i < 49999; ++i) boxes += std::string(i ? "," : "") + "{\"kind\": \"BoxCollider\"}";
  Write(root / "scenes/colliders_49999.json", "{\"objects\": [{\"name\": \"A\", \"components\": [" + boxes + "]}]}");
  Write(root / "scenes/bodies_at_limit.json", StackedBodies(100));
  Write(root / "scenes/bodies_past_limit.json", StackedBodies(101));
  // 621 x 1608 tests a step: under 1000000.
  Write(root / "scenes/rope_among_boxes_at_limit.json", RopeAmongBoxes(621));
  Write(root / "scenes/rope_among_boxes_past_limit.json", RopeAmongBoxes(622));
  // Every field at the end of its range: 4096 particles, 64 substeps of 64 passes.
  Write(root / "scenes/rope_every_field_at_max.json",
        Ropes(1, R"("InitialLength": 10000, "Resolution": 0.001, "Substeps": 64, "Iterations": 64)"));
  // 62 ropes of 201 particles (paid out to 20 units) x 8 x 2: 199392 passes, under 200000.
  Write(root / "scenes/ropes_at_limit.json", Ropes(62, R"("InitialLength": 2, "Resolution": 0.1)"));
  Write(root / "scenes/ropes_past_limit.json", Ropes(63, R"("InitialLength": 2, "Resolution": 0.1)"));
  // One rope at its particle limit and just under the work limit, the passes all iterations.
  Write(root / "scenes/rope_long_at_limit.json",
        Ropes(1, R"("InitialLength": 10000, "Resolution": 0.001, "Substeps": 1, "Iterations": 48)"));

  // The object limit counts a template copy as the objects it builds, as if written inline.
  Write(root / "templates/Ten.json", R"({"name": "Ten", "children": [{"name": "1"}, {"name": "2"}, {"name": "3"},
    {"name": "4"}, {"name": "5"}, {"name": "6"}, {"name": "7"}, {"name": "8"}, {"name": "9"}]})");
  auto tens = [](int n) {
    std::string list;
    for (int i = 0; i < n; ++i) list += std::string(i ? "," : "") + R"({"template": "Ten"})";
    return "{\"objects\": [" + list + "]}";
  };
  auto inline_ = [](int n) {
    std::string list;
    for (int i = 0; i < n; ++i) list += std::string(i ? "," : "") + R"({"name": "O"})";
    return "{\"objects\": [" + list + "]}";
  };
  Write(root / "scenes/copies_2000.json", tens(2000));
  Write(root / "scenes/copies_2001.json", tens(2001));
  Write(root / "scenes/inline_20000.json", inline_(20000));
  Write(root / "scenes/inline_20001.json", inline_(20001));

  // Pictures. A 1024 x 1024 header over data that unpacks to 256 MB (1.7 MB in the file).
  Write(root / "pictures/bomb.png", Png(1024, 1024, 8, 6, 0, ZlibZeros(256u << 20)));
  // The largest picture taken, and headers past it: by unpacked size, not by side.
  Write(root / "pictures/largest.png", Png(4096, 4096, 8, 6, 0, ZlibZeros(StoredBytes(4096, 4096, false))));
  Write(root / "pictures/rgba_4097.png", Png(4097, 4096, 8, 6, 0, ZlibZeros(StoredBytes(4097, 4096, false))));
  Write(root / "pictures/deep_8192.png", Png(8192, 8192, 16, 6, 0, ZlibZeros(1000)));
  Write(root / "pictures/grey_8192.png", Png(8192, 8192, 8, 0, 0, ZlibZeros(1000)));
  Write(root / "pictures/side_8193.png", Png(8193, 1, 8, 0, 0, ZlibZeros(1000)));
  // Pixel data of exactly the size the header gives, interlaced or not, and one byte more.
  for (bool interlaced : {false, true}) {
    const std::string raw(StoredBytes(13, 7, interlaced), '\0');
    const std::string name = interlaced ? "interlaced" : "plain";
    Write(root / ("pictures/" + name + ".png"), Png(13, 7, 8, 6, interlaced, ZlibStored(raw)));
    Write(root / ("pictures/" + name + "_extra_byte.png"), Png(13, 7, 8, 6, interlaced, ZlibStored(raw + '\0')));
  }

  // Links that lead out of the assets folder.
  fs::create_symlink(fs::path(ROPEPOSE_SOURCE_DIR) / "assets/templates/System.json", root / "templates/Link.json");
  fs::create_symlink("/dev/zero", root / "tuning/zero_device.json");
}

// Builds a scene of one object whose SystemConfigs component names the asset in the given field,
// so tuning and pose files are read the way a level reads them. Neither argument is escaped, so
// both must be plain text without quotes.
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
  config.fixedDeltaTime = session::kGameFixedDeltaTime;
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
    case Reader::Solution: return session::SolutionScript::Load(file.string(), error).has_value();
    case Reader::Picture: return engine::render::Texture::Load(file.string(), error) != nullptr;
    case Reader::Play: {
      session::InstallBridges();
      session::InstallLayerCollisions();
      engine::data::InstallSceneLoader();
      engine::Engine& game = engine::Engine::Get();
      game.Scenes().SetBuildList({file.string()});
      engine::LogCapture log;
      game.Scenes().LoadScene(0);
      if (!game.LoadPendingScene()) {
        for (const auto& m : log.Messages(engine::LogLevel::Error)) error += m;
        return false;
      }
      for (int frame = 0; frame < 60; ++frame) game.Frame(session::kGameFixedDeltaTime);
      return true;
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

// accepted and message mean something only when finished is true; otherwise crash says what went
// wrong, except when no pipe could be made and it stays empty.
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
    // Backstops, so a runaway reader fails here instead of taking the machine: address space
    // (above the peak memory the case is held to: the program's own mappings count too) and
    // processor time.
    rlimit as{1024ul << 20, 1024ul << 20};
    ::setrlimit(RLIMIT_AS, &as);
#endif
    const rlim_t cpu = static_cast<rlim_t>(kHangSeconds);
    rlimit seconds{cpu, cpu + 1};
    ::setrlimit(RLIMIT_CPU, &seconds);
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

// One line of printable UTF-8: no control bytes, no bytes that are not UTF-8, no C1 controls.
bool PrintableUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t n = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    if (n == 0 || c > 0xf4 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    if (c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) return false;
    i += n;
  }
  return true;
}

// Gives the test a folder of its own, filled from the repository's small files and the generated
// ones, and removes it afterwards.
class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    root = fs::temp_directory_path() / ("ropepose-hostile-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same id may have left; create_symlink in Generate throws
    // when its name is already taken.
    fs::remove_all(root);
    fs::copy(fs::path(ROPEPOSE_SOURCE_DIR) / "tests/data/hostile", root, fs::copy_options::recursive);
    // Comes after the copy, so that the generated files land beside the copied ones and the
    // repository's folder stays as it was.
    Generate(root);
  }
  // remove_all deletes symbolic links themselves and does not follow them, so the real template
  // and the device they point to are untouched.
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
      // A key given twice: refused wherever it is, with its place (the later one would win).
      {"scenes/objects_twice.json", Reader::Scene, "objects_twice.json: /objects: not valid JSON: the key \"objects\" is given twice in one object"},
      {"scenes/position_twice.json", Reader::Scene, "position_twice.json: /objects/0/position: not valid JSON: the key \"position\" is given twice"},
      {"scenes/template_key_twice.json", Reader::Scene, "/objects/0/template: object template \"Twice\" is not valid JSON: the key \"children\" is given twice in one object (at /children)"},
      {"tuning/speed_twice.json", Reader::Tuning, "asset file \"tuning/speed_twice.json\" is not valid JSON: the key \"PullSpeed\" is given twice in one object (at /PullSpeed)"},
      {"poses/id_twice.json", Reader::Pose, "the key \"CharacterId\" is given twice in one object (at /CharactersPointsData/0/CharacterId)"},
      {"lists/scenes_twice.json", Reader::BuildList, "scenes_twice.json:/scenes: not valid JSON: the key \"scenes\" is given twice"},
      {"input/frame_twice.json", Reader::Input, "frame_twice.json:/events/0/frame: not valid JSON: the key \"frame\" is given twice"},
      {"solutions/steps_twice.json", Reader::Solution, "steps_twice.json: /steps: not valid JSON: the key \"steps\" is given twice"},
      {"platform/token_twice", Reader::Platform, "platform.json:/attributionAppToken: not valid JSON: the key \"attributionAppToken\" is given twice"},
      // Sizes, scales and speeds in their ranges.
      {"scenes/box_size_negative.json", Reader::Scene, "/objects/0/components/0/Size/0: value -1 is outside the range [0.001, 1000]"},
      {"scenes/box_size_huge.json", Reader::Scene, "/objects/0/components/0/Size/0: value 3e+38 is outside the range [0.001, 1000]"},
      {"scenes/box_size_zero.json", Reader::Scene, "/objects/0/components/0/Size/0: value 0 is outside the range [0.001, 1000]"},
      {"scenes/scale_negative.json", Reader::Scene, "/objects/0/scale/0: value -1 is outside the range [0.001, 1000]"},
      {"scenes/scale_huge.json", Reader::Scene, "/objects/0/scale/1: value 3e+38 is outside the range [0.001, 1000]"},
      {"scenes/scale_zero.json", Reader::Scene, "/objects/0/scale/0: value 0 is outside the range [0.001, 1000]"},
      {"tuning/speed_past_max.json", Reader::Tuning, "/PullSpeed: PullSpeed is 3e+38, but it must be between 0 and 1000"},
      // A target pose that leaves out a character or a limb: the level could never be won.
      {"scenes/pose_lacks_character.json", Reader::Scene, "pose_lacks_character.json: /objects/0/components/0/CharacterPosition: the target pose has no entry for character C2 (\"Second\")"},
      {"scenes/pose_lacks_limb.json", Reader::Scene, "/objects/0/components/0/CharacterPosition: the target pose of character C1 has no LeftArm entry"},
      {"scenes/pose_covers.json", Reader::Scene, nullptr},
      // The 8-bit terminal command byte, not UTF-8, escaped in the message.
      {"scenes/csi_key.json", Reader::Scene, "csi_key.json: /: not valid JSON: [json.exception.parse_error.101] parse error at line 1, column 32: syntax error while parsing object key - invalid string: ill-formed UTF-8 byte; last read: '\"bad\\x9b'"},
      {"scenes/csi\x9b[2J.json", Reader::Scene, "csi\\x9b[2J.json: /: cannot be read (No such file or directory)"},
      // The object limit, counted the same for template copies and for objects written inline.
      {"scenes/copies_2000.json", Reader::Scene, nullptr},
      {"scenes/inline_20000.json", Reader::Scene, nullptr},
      {"scenes/copies_2001.json", Reader::Scene, "/: the file builds more than 20000 objects (templates expanded)"},
      {"scenes/inline_20001.json", Reader::Scene, "/objects/20000: the file builds more than 20000 objects (templates expanded)"},
      // Load budgets: what the physics and the ropes can do in time, played for a second.
      {"scenes/colliders_at_limit.json", Reader::Play, nullptr},
      {"scenes/colliders_past_limit.json", Reader::Play, "colliders_past_limit.json: /objects/2000/components/0: the file builds more than 2000 colliders"},
      {"scenes/colliders_49999.json", Reader::Scene, "/objects/0/components/2000: the file builds more than 2000 colliders"},
      {"scenes/bodies_at_limit.json", Reader::Play, nullptr},
      {"scenes/bodies_past_limit.json", Reader::Play, "/objects/100/components/0: the file's 100 rigid bodies and 101 colliders could make 10100 contacts (bodies x colliders), over the limit of 10000"},
      {"scenes/rope_among_boxes_at_limit.json", Reader::Play, nullptr},
      {"scenes/rope_among_boxes_past_limit.json", Reader::Play, "/objects/0/components/0: the file's ropes need 1000176 collider tests a physics step (particles x Substeps x colliders on the rope's CollideLayers (a rope counted paid out to 20 units)), over the limit of 1000000"},
      {"scenes/ropes_at_limit.json", Reader::Play, nullptr},
      {"scenes/rope_long_at_limit.json", Reader::Play, nullptr},
      {"scenes/ropes_past_limit.json", Reader::Play, "/objects/62/components/0: the file's ropes need 202608 particle passes a physics step (particles x Substeps x Iterations"},
      {"scenes/rope_every_field_at_max.json", Reader::Play, "/objects/0/components/0: the file's ropes need 16777216 particle passes a physics step"},
      // Pictures: PNG by signature, checked on their unpacked size before unpacking.
      {"pictures/radiance.png", Reader::Picture, "radiance.png: not a PNG picture (it does not begin with the PNG signature)"},
      {"pictures/pnm_header.png", Reader::Picture, "pnm_header.png: not a PNG picture (it does not begin with the PNG signature)"},
      {"pictures/bomb.png", Reader::Picture, "bomb.png: the picture's pixel data does not unpack to the 1024 x 1024 pixels its header gives"},
      {"pictures/deep_8192.png", Reader::Picture, "deep_8192.png: the picture is 8192 x 8192 pixels of 4 channels of 16 bits, 512 MB unpacked, over the limit of 64 MB"},
      {"pictures/grey_8192.png", Reader::Picture, "grey_8192.png: the picture is 8192 x 8192 pixels of 1 channels of 8 bits, 256 MB unpacked"},
      {"pictures/rgba_4097.png", Reader::Picture, "the picture is 4097 x 4096 pixels of 4 channels of 8 bits, 65 MB unpacked, over the limit of 64 MB"},
      {"pictures/side_8193.png", Reader::Picture, "the picture is 8193 x 1 pixels, larger than 8192 x 8192"},
      {"pictures/largest.png", Reader::Picture, nullptr},
      {"pictures/plain.png", Reader::Picture, nullptr},
      {"pictures/interlaced.png", Reader::Picture, nullptr},
      {"pictures/plain_extra_byte.png", Reader::Picture, "plain_extra_byte.png: the picture's pixel data does not unpack to the 13 x 7 pixels"},
      {"pictures/interlaced_extra_byte.png", Reader::Picture, "the picture's pixel data does not unpack to the 13 x 7 pixels"},
      {ROPEPOSE_SOURCE_DIR "/assets/poses/level01.png", Reader::Picture, nullptr},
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
    if (std::getenv("HOSTILE_FIGURES")) std::printf("%-45s %7.3f s %6ld MB\n", c.file, o.seconds, o.memoryKb / 1024);
    const char* kind[] = {"scene",    "tuning",   "pose",    "build list", "input", "platform", "relative build list",
                          "solution", "picture", "play"};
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
    ASSERT_TRUE(PrintableUtf8(o.message)) << "one line, escaped: " << o.message;
  }
  std::printf("slowest case %s: %.3f s; most memory %s: %ld MB\n", slowestCase.c_str(), slowest, largestCase.c_str(),
              largest / 1024);
}

}  // namespace
