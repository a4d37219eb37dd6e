#pragma once
// The scene's directional light (the sun): it shines along its object's +z. The first active
// light of the active scene lights everything and, with shadows on and the quality setting
// above off, casts shadows from every renderer that casts them.

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/data/Registry.h"

namespace engine::render {

enum class LightShadows { None, Hard, Soft };
RP_ENUM_NAMES(LightShadows, "None", "Hard", "Soft")

class Light : public Component {
 public:
  glm::vec4 color{1.0f, 0.96f, 0.9f, 1.0f};
  float intensity = 1.0f;
  glm::vec4 ambientColor{0.42f, 0.45f, 0.52f, 1.0f};  // light that reaches every surface
  LightShadows shadows = LightShadows::Soft;
  float shadowStrength = 0.8f;

  glm::vec3 Direction() const { return GetTransform().Forward(); }
  // The light the active scene is drawn with, or nullptr.
  static Light* Main();

  static void Describe(data::Kind<Light>& k);
  const char* KindName() const override { return "Light"; }
};

}  // namespace engine::render
