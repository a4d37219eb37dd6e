// Build lists, placed in the shipped assets folder so paths resolve against real files.
#include <cstdint>
#include <string>

#include "engine/core/SceneManager.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::SceneManager scenes;
  std::string error;
  bool ok = scenes.ParseBuildList(std::string(reinterpret_cast<const char*>(data), size),
                                  ROPEPOSE_SOURCE_DIR "/assets/build.json", error);
  fuzz::CheckRefusal(ok, error);
  if (ok && scenes.BuildList().empty()) std::abort();
  return 0;
}
