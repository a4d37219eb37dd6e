// Scene files built with the game's own object templates and component kinds.
#include <cstdint>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include "fuzz/FuzzCheck.h"
#include "session/RegisterAll.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetStderrEnabled(false);
  engine::EngineConfig config;
  config.headless = true;
  config.dataDir = "/tmp/ropepose-fuzz-scene";
  // Static, so the engine outlives this call and serves the inputs that follow.
  static engine::Engine e(config);
  session::RegisterAllKinds();
  engine::data::Assets::SetRoot(ROPEPOSE_SOURCE_DIR "/assets");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A new scene for each input keeps objects from a partly loaded file out of the next run.
  engine::Scene scene("fuzz", 1);
  std::string error;
  bool ok = engine::data::LoadSceneText(scene, std::string(reinterpret_cast<const char*>(data), size), "fuzz.json", error);
  fuzz::CheckRefusal(ok, error);
  return 0;
}
