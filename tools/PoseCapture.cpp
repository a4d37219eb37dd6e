// pose_capture: makes each level's target pose from its solution. It plays the solution headless
// with the pose check switched off, captures the characters' final pose (CharacterPosition's
// SetPosition) into assets/poses/<level>.json and renders the pose picture to
// assets/poses/<level>.png. The engine runs at a fixed frame time, so re-running the tool
// reproduces the same asset.
//
//   pose_capture [--build-list assets/build.json] [--level K] [--work DIR]

#include <CLI/CLI.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Camera.h"
#include "engine/render/Screenshot.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "game/character/AttachPoint.h"
#include "game/character/IKHandler.h"
#include "game/gameplay/Configs.h"
#include "game/level/CharacterPosition.h"
#include "game/level/LevelHelper.h"
#include "tools/LevelSession.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPicture = 256;

// Rounds every number so that float noise in the last bits never changes the file.
nlohmann::json Rounded(const nlohmann::json& j) {
  if (j.is_number_float()) return std::round(j.get<double>() * 10000.0) / 10000.0 + 0.0;
  if (j.is_array() || j.is_object()) {
    nlohmann::json out = j;
    for (auto& [k, v] : out.items()) v = Rounded(v);
    return out;
  }
  return j;
}

// A square picture around the characters, cut from the frame and scaled down.
bool WritePicture(const std::string& path, const std::vector<glm::vec2>& points) {
  auto frame = engine::render::ReadBackBuffer();
  if (!frame || points.empty()) return false;
  glm::vec2 lo(1e9f), hi(-1e9f);
  for (auto p : points) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  glm::vec2 centre = (lo + hi) * 0.5f;
  float side = std::max(hi.x - lo.x, hi.y - lo.y) * 1.35f + 40.0f;
  int w = frame->Width(), h = frame->Height();
  std::vector<unsigned char> out(static_cast<size_t>(kPicture * kPicture * 4));
  for (int y = 0; y < kPicture; ++y)
    for (int x = 0; x < kPicture; ++x) {
      // Screen points have their origin at the bottom left; the frame's rows run top first.
      float sx = centre.x + (static_cast<float>(x) / kPicture - 0.5f) * side;
      float sy = centre.y + (0.5f - static_cast<float>(y) / kPicture) * side;
      int px = std::clamp(static_cast<int>(sx), 0, w - 1);
      int py = std::clamp(h - 1 - static_cast<int>(sy), 0, h - 1);
      glm::vec4 c = frame->PixelAt(px, py);
      for (int k = 0; k < 4; ++k)
        out[static_cast<size_t>((y * kPicture + x) * 4 + k)] = static_cast<unsigned char>(std::lround(c[k] * 255.0f));
    }
  std::string error;
  return engine::render::WritePng(path, kPicture, kPicture, out.data(), error);
}

// Where every limb of the scene is, from its character's right-leg point as the pose check
// measures, named "Hero LeftArm".
std::vector<std::pair<std::string, glm::vec3>> LimbPlaces(engine::Scene& scene) {
  std::vector<std::pair<std::string, glm::vec3>> places;
  for (auto* c : scene.FindAll<game::character::IKHandler>(true)) {
    const game::character::AttachPoint* anchor = nullptr;
    for (auto* p : c->AttachPoints())
      if (!anchor && p->Type == game::character::BodyPart::RightLeg) anchor = p;
    for (auto* p : c->AttachPoints())
      places.push_back({c->GetSceneObject().Name() + " " + game::character::BodyPartName(p->Type),
                        anchor ? p->Position() - anchor->Position() : p->Position()});
  }
  return places;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"pose_capture: each level's target pose and picture, captured from its solution"};
  std::string buildList = std::string(ROPEPOSE_SOURCE_DIR) + "/assets/build.json";
  std::string work;
  int only = -1;
  bool noPicture = false;
  int trace = 0;
  cli.add_option("--trace", trace, "Print winch states and attach points every N frames");
  cli.add_option("--build-list", buildList, "Build list");
  cli.add_option("--level", only, "Capture only this build index");
  cli.add_option("--work", work, "Folder for the sessions' data folders (default: a fresh one of its own)");
  cli.add_flag("--no-picture", noPicture, "Keep the pictures as they are");
  CLI11_PARSE(cli, argc, argv);
  // Only errors reach the terminal: the levels' own chatter stays out of the tool's report.
  engine::Log::SetStderrEnabled(false);
  engine::Log::AddSink([](const engine::LogEntry& e) {
    if (e.level == engine::LogLevel::Error) std::fprintf(stderr, "[error] %s\n", e.message.c_str());
  });

  engine::SceneManager list;
  std::string listError;
  if (!list.LoadBuildList(buildList, listError)) {
    std::fprintf(stderr, "pose_capture: %s\n", listError.c_str());
    return 2;
  }
  const bool ownWork = work.empty();
  if (ownWork) {
    std::string error;
    work = tools::FreshWorkFolder("pose-capture", error);
    if (work.empty()) {
      std::fprintf(stderr, "pose_capture: %s\n", error.c_str());
      return 2;
    }
  }
  fs::path assets = fs::path(buildList).parent_path();
  int failures = 0;
  for (int i = 1; i < list.SceneCountInBuildSettings(); ++i) {
    if (only >= 0 && i != only) continue;
    fs::path scene = list.BuildList()[static_cast<size_t>(i)];
    std::string level = scene.stem().string();
    fs::path poseFile = assets / "poses" / (level + ".json");
    std::string picture = "poses/" + level + ".png";
    fs::create_directories(poseFile.parent_path());
    // The pose as it was, put back when the capture fails.
    std::string oldPose;
    const bool hadPose = fs::exists(poseFile);
    if (hadPose) {
      std::ifstream in(poseFile, std::ios::binary);
      oldPose.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The level needs a pose file to load at all; the capture starts from a blank one, so an
    // old pose never takes part in making the new one. It names no picture either: on a first
    // capture there is none yet, and the level has no use for one while it is captured.
    // A level loads only with a pose that covers each of its characters and limbs: every
    // character id gets every limb, all at its right-leg point (the goal is off while capturing).
    {
      nlohmann::json characters = nlohmann::json::array();
      for (const char* id : {"C1", "C2", "C3", "C4", "C5"}) {
        nlohmann::json points = nlohmann::json::array();
        for (const char* part : {"RightLeg", "LeftArm", "RightArm", "LeftLeg"})
          points.push_back({{"Position", {0.0, 0.0, 0.0}}, {"Type", part}});
        characters.push_back({{"CharacterId", id}, {"PointsData", points}, {"RightLegPosition", {0.0, 0.0, 0.0}}});
      }
      std::ofstream(poseFile) << nlohmann::json{{"CharactersPointsData", characters}, {"PositionImage", ""}}.dump(1) << "\n";
    }
    // Each level is captured in its own process: nothing of one level can reach the next.
    auto capture = [&]() -> int {
    std::string error;
    auto script = session::SolutionScript::Load(session::SolutionScript::PathFor(scene.string()), error);
    if (!script) {
      std::fprintf(stderr, "pose_capture: %s\n", error.c_str());
      return 1;
    }
    tools::SessionOptions o;
    o.buildList = buildList;
    o.level = i;
    o.dataDir = (fs::path(work) / level).string();
    fs::remove_all(o.dataDir);
    o.steps = script->steps;
    o.disableGoal = true;
    o.traceEvery = trace;
    // Where the limbs start: the level loaded and left alone for its first frames.
    std::vector<std::pair<std::string, glm::vec3>> start;
    {
      tools::SessionOptions so = o;
      so.steps.clear();
      so.dataDir = o.dataDir + "-start";
      fs::remove_all(so.dataDir);
      tools::LevelSession still(so);
      tools::SessionResult sr;
      if (!still.Load(error)) {
        std::fprintf(stderr, "pose_capture: %s: %s\n", level.c_str(), error.c_str());
        return 1;
      }
      still.Frames(sr, 2);
      start = LimbPlaces(*still.Engine().Scenes().GetActiveScene());
    }
    tools::LevelSession session(o);
    tools::SessionResult r;
    if (!session.Load(error)) {
      std::fprintf(stderr, "pose_capture: %s: %s\n", level.c_str(), error.c_str());
      return 1;
    }
    session.PlaySteps(r);
    session.Frames(r, static_cast<int>(o.settleSeconds / o.dt));
    engine::Scene* active = session.Engine().Scenes().GetActiveScene();
    auto characters = active->FindAll<game::character::IKHandler>();
    // A pose that no limb leaves by more than the pose check's tolerance is matched at the start:
    // the level would be won before any rope is pulled.
    {
      const auto end = LimbPlaces(*active);
      // The level's own tuning, as its pose check reads it (the check itself is off here).
      const float tolerance =
          characters.empty() ? 0.0f : game::gameplay::GeneralOf(*characters.front()).MaxWinPointAttachDistance;
      float farthest = -1.0f;
      std::string which = "no limb";
      for (size_t k = 0; k < start.size() && k < end.size(); ++k) {
        const float d = glm::distance(start[k].second, end[k].second);
        if (d > farthest) {
          farthest = d;
          which = start[k].first;
        }
      }
      if (farthest < tolerance) {
        std::fprintf(stderr,
                     "pose_capture: %s: not captured: no limb moves past the pose tolerance (%.2f) from its start; the "
                     "farthest, %s, moves %.2f: the level would be won before any rope is pulled\n",
                     level.c_str(), tolerance, which.c_str(), std::max(0.0f, farthest));
        return 1;
      }
    }
    game::level::CharacterPosition pose;
    pose.PositionImage = picture;
    try {
      pose.SetPosition(characters);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "pose_capture: %s: %s\n", level.c_str(), e.what());
      return 1;
    }
    std::ofstream(poseFile) << Rounded(pose.ToJson()).dump(1) << "\n";
    if (!noPicture) {
      // The picture shows the characters only: the interface is hidden for one more frame.
      for (auto* canvas : active->FindAll<engine::ui::Canvas>()) canvas->GetSceneObject().SetActive(false);
      session.EnableDrawing();
      session.Frames(r, 1);
      std::vector<glm::vec2> points;
      if (auto* cam = engine::render::Camera::Main())
        for (auto* c : characters) {
          for (auto* p : c->AttachPoints()) {
            glm::vec3 s = cam->WorldToScreenPoint(p->Position());
            points.push_back({s.x, s.y});
          }
          glm::vec3 s = cam->WorldToScreenPoint(c->GetTransform().Position());
          points.push_back({s.x, s.y});
        }
      if (!WritePicture((assets / picture).string(), points))
        std::fprintf(stderr, "pose_capture: %s: no picture (no drawing context)\n", level.c_str());
    }
    std::printf("%s: %zu character(s), pose %s%s\n", level.c_str(), characters.size(), poseFile.string().c_str(),
                r.errors.empty() ? "" : (" (" + r.errors.front() + ")").c_str());
      return 0;
    };
    std::fflush(stdout);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
      tools::EndWithParent(parent);
      int code = capture();
      std::fflush(stdout);
      _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failures;
      // A failed capture keeps the pose the level had.
      if (hadPose) std::ofstream(poseFile, std::ios::binary | std::ios::trunc) << oldPose;
      else fs::remove(poseFile);
    }
  }
  if (ownWork) {
    std::error_code ec;
    fs::remove_all(work, ec);
  }
  return failures == 0 ? 0 : 1;
}
