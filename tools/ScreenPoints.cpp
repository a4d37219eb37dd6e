// screen_points: where objects of a level stand on a screen of a given size, for driving the
// game from outside (the browser test taps and drags there). It loads the level headless, runs a
// few frames and prints one line per object path: "<path> <x> <y>", in pixels from the top left
// of the screen.
//
//   screen_points --level 1 --size 1170x2532 "Winches/Right Winch/Head" ...

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/data/Assets.h"
#include "engine/render/Camera.h"
#include "tools/LevelSession.h"

int main(int argc, char** argv) {
  CLI::App cli{"Prints where objects of a level stand on the screen"};
  int level = 1, frames = 10;
  std::string size = "540x960", buildList;
  std::vector<std::string> paths;
  cli.add_option("--level", level, "Build index of the level")->check(CLI::NonNegativeNumber);
  cli.add_option("--size", size, "Screen size WxH in pixels");
  cli.add_option("--frames", frames, "Frames to run before measuring")->check(CLI::NonNegativeNumber);
  cli.add_option("--build-list", buildList, "Build list (default: the game's own)");
  cli.add_option("paths", paths, "Object paths in the level")->required();
  CLI11_PARSE(cli, argc, argv);

  tools::SessionOptions o;
  o.buildList = buildList.empty() ? (engine::data::Assets::Root() / "build.json").string() : buildList;
  o.level = level;
  if (std::sscanf(size.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < 16 || o.height < 16) {
    std::fprintf(stderr, "screen_points: --size expects WxH, got '%s'\n", size.c_str());
    return 2;
  }
  auto dir = std::filesystem::temp_directory_path() / ("ropepose-screen-points-" + std::to_string(getpid()));
  o.dataDir = dir.string();
  std::filesystem::create_directories(dir);
  int code = 0;
  {
    tools::LevelSession session(o);
    std::string error;
    if (!session.Load(error)) {
      std::fprintf(stderr, "screen_points: %s\n", error.c_str());
      code = 1;
    } else {
      tools::SessionResult r;
      session.Frames(r, frames);
      engine::render::Camera* cam = engine::render::Camera::Main();
      for (const auto& path : paths) {
        engine::SceneObject* obj = nullptr;
        for (auto& scene : session.Engine().Scenes().LoadedScenes())
          if (!obj) obj = scene->Find(path);
        if (!obj || !cam) {
          std::fprintf(stderr, "screen_points: no object \"%s\" (or no camera) in level %d\n", path.c_str(), level);
          code = 1;
          continue;
        }
        glm::vec3 s = cam->WorldToScreenPoint(obj->GetTransform().Position());
        std::printf("%s %.1f %.1f\n", path.c_str(), s.x, static_cast<float>(o.height) - s.y);
      }
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return code;
}
