/*
 * Maps layer names to bit numbers through one fixed table, built on first use with the built-in
 * names and extended by Define.
 */
#include "engine/core/Layers.h"

#include <array>
#include <mutex>

namespace engine {
namespace {
std::array<std::string, Layers::kCount>& Table() {
  static std::array<std::string, Layers::kCount> table = [] {
    std::array<std::string, Layers::kCount> t;
    t[0] = "Default";
    t[1] = "TransparentFX";
    t[2] = "Ignore Raycast";
    t[4] = "Water";
    t[5] = "UI";
    t[6] = "Katushka";
    t[7] = "RopeHead";
    t[8] = "Character";
    t[9] = "Ground";
    return t;
  }();
  return table;
}
std::mutex gMutex;
}  // namespace

int Layers::NameToLayer(std::string_view name) {
  std::lock_guard lock(gMutex);
  auto& t = Table();
  // Unused slots hold empty strings and are skipped, so an empty name gives -1 rather than the
  // first free slot.
  for (int i = 0; i < kCount; ++i)
    if (!t[static_cast<size_t>(i)].empty() && t[static_cast<size_t>(i)] == name) return i;
  return -1;
}

const std::string& Layers::LayerToName(int layer) {
  static const std::string none;
  if (layer < 0 || layer >= kCount) return none;
  return Table()[static_cast<size_t>(layer)];
}

int Layers::Define(std::string_view name) {
  // Must come before the lock below: NameToLayer takes the same non-recursive mutex.
  if (int existing = NameToLayer(name); existing >= 0) return existing;
  std::lock_guard lock(gMutex);
  auto& t = Table();
  // Starts after the built-in names, so the gap at 3 is never handed out.
  for (int i = 10; i < kCount; ++i)
    if (t[static_cast<size_t>(i)].empty()) {
      t[static_cast<size_t>(i)] = std::string(name);
      return i;
    }
  return -1;
}

unsigned Layers::GetMask(std::initializer_list<std::string_view> names) {
  unsigned mask = 0;
  for (auto n : names) {
    int l = NameToLayer(n);
    // Unknown names add no bit. "UI" and "Ground" give 32 + 512 = 544.
    if (l >= 0) mask |= 1u << l;
  }
  return mask;
}

}  // namespace engine
