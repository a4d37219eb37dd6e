#pragma once
// Run-wide picture quality: the shadow quality the boot scene sets (off, low, high).

namespace engine::render {

enum class ShadowQuality { Off, Low, High };

class QualitySettings {
 public:
  static ShadowQuality Shadows();
  static void SetShadows(ShadowQuality quality);
  // Shadow map size for a quality (0 when off).
  static int ShadowMapSize(ShadowQuality quality);
};

}  // namespace engine::render
