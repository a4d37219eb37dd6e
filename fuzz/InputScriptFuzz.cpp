// Scripted pointer input, replayed after parsing.
#include <cstdint>
#include <string>

#include "engine/core/Input.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto script = engine::InputScript::Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json", error);
  fuzz::CheckRefusal(script.has_value(), error);
  if (!script) return 0;
  engine::Input input;
  // Taken before the script is moved from, as its entries can't be relied on afterwards.
  const size_t count = script->entries.size();
  input.SetScript(std::move(*script));
  // Replays frames 0 to 3, or none when the script has no entries.
  for (unsigned long long frame = 0; frame < 4 && count; ++frame) input.BeginFrame(frame);
  return 0;
}
