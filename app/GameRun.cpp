#include "app/GameRun.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"

namespace app {
namespace {

int RunHeadless(engine::Engine& e, const AppOptions& o) {
  long long frames = o.frames >= 0 ? o.frames : 600;
  float dt = static_cast<float>(o.dt);
  for (long long i = 0; i < frames && !e.QuitRequested(); ++i) e.Frame(dt);
  engine::Scene* scene = e.Scenes().GetActiveScene();
  std::printf("frames=%llu scene=%s index=%d time=%.3f hash=%016" PRIx64 "\n", e.GetTime().frameCount,
              scene ? scene->Name().c_str() : "none", scene ? scene->BuildIndex() : -1, e.GetTime().time, e.StateHash());
  return 0;
}

}  // namespace

int Run(const AppOptions& o) {
  std::error_code ec;
  std::filesystem::create_directories(o.dataDir, ec);
  if (ec) {
    std::fprintf(stderr, "ropepose: cannot create the data folder %s: %s\n", o.dataDir.c_str(), ec.message().c_str());
    return 1;
  }
  engine::EngineConfig config;
  config.dataDir = o.dataDir;
  config.headless = o.headless;
  config.seed = o.seed;
  config.screenSize = {o.width, o.height};
  engine::Engine e(config);
  RegisterAllKinds();

  std::string buildList = o.buildList.empty() ? (engine::data::Assets::Root() / "build.json").string() : o.buildList;
  if (!o.buildList.empty()) engine::data::Assets::SetRoot(std::filesystem::path(buildList).parent_path());
  std::string error;
  if (!e.Scenes().LoadBuildList(buildList, error)) {
    std::fprintf(stderr, "ropepose: %s\n", error.c_str());
    return 1;
  }
  engine::data::InstallSceneLoader();
  if (o.level >= e.Scenes().SceneCountInBuildSettings()) {
    std::fprintf(stderr, "ropepose: --level %d is outside the build list (%d scenes)\n", o.level,
                 e.Scenes().SceneCountInBuildSettings());
    return 2;
  }
  if (!o.inputFile.empty()) {
    auto script = engine::InputScript::Load(o.inputFile, error);
    if (!script) {
      std::fprintf(stderr, "ropepose: %s\n", error.c_str());
      return 2;
    }
    e.GetInput().SetScript(std::move(*script));
  }
  e.Scenes().LoadScene(o.level);
  if (!e.LoadPendingScene()) return 1;
  return RunHeadless(e, o);
}

}  // namespace app
