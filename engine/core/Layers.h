#pragma once
// Named layers of scene objects (32 of them), used by physics masks and cameras.

#include <string>
#include <string_view>

namespace engine {

class Layers {
 public:
  static constexpr int kCount = 32;
  // The layer's index, or -1 when no layer has that name.
  static int NameToLayer(std::string_view name);
  static const std::string& LayerToName(int layer);
  // Names a free slot (or returns the existing index); -1 when all are taken.
  static int Define(std::string_view name);
  // A mask of the named layers; unknown names are ignored.
  static unsigned GetMask(std::initializer_list<std::string_view> names);
};

}  // namespace engine
