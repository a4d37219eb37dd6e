#pragma once
// Switching a material between the standard surface's four render modes: the blend factors,
// depth writes, shader keywords and render queue each mode needs, set together.

namespace engine::render {
class Material;
}

namespace game::util {

class ShaderExtensionMethods {
 public:
  enum class BlendMode { Opaque = 0, Cutout = 1, Fade = 2, Transparent = 3 };

  // Sets "_Mode", "_SrcBlend", "_DstBlend", "_ZWrite", the keywords "_ALPHATEST_ON",
  // "_ALPHABLEND_ON", "_ALPHAPREMULTIPLY_ON" and the render queue for `mode`; a value that is no
  // mode leaves the material alone.
  static void ChangeRenderMode(engine::render::Material& material, BlendMode mode);
};

}  // namespace game::util
