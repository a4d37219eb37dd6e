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

#include "app/AppOptions.h"
#include "app/GameRun.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"

int main(int argc, char** argv) {
  CLI::App cli{"Prints where objects of a level stand on the screen"};
  int level = 1, frames = 10;
  std::string size = "540x960";
  std::vector<std::string> paths;
  cli.add_option("--level", level, "Build index of the level")->check(CLI::NonNegativeNumber);
  cli.add_option("--size", size, "Screen size WxH in pixels");
  cli.add_option("--frames", frames, "Frames to run before measuring")->check(CLI::NonNegativeNumber);
  cli.add_option("paths", paths, "Object paths in the level")->required();
  CLI11_PARSE(cli, argc, argv);

  app::AppOptions o;
  o.headless = true;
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
    engine::Engine e(app::EngineConfigFor(o));
    if ((code = app::PrepareGame(e, o)) == 0 && (code = app::StartFirstScene(e, o) ? 0 : 1) == 0) {
      for (int i = 0; i < frames; ++i) e.Frame(1.0f / 60.0f);
      engine::render::Camera* cam = engine::render::Camera::Main();
      for (const auto& path : paths) {
        engine::SceneObject* obj = nullptr;
        for (auto& scene : e.Scenes().LoadedScenes())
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
