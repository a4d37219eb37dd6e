#pragma once
// Small operations on materials.

namespace engine::render {
class Material;
}

namespace game::util {

class MaterialExtensionMethods {
 public:
  // Replaces the alpha of the main colour; negative values are taken as 0.
  static void SetAlpha(engine::render::Material& material, float alpha);
};

}  // namespace game::util
