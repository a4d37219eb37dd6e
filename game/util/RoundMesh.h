#pragma once
// Feeds the bending shader of a round mesh: every frame the material gets the bend centre (the
// local position of `Center`), the bend direction and its power. What the shader makes of them
// is its own business.

#include <glm/vec3.hpp>

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/data/Registry.h"
#include "engine/render/Renderer.h"

namespace game::util {

class RoundMesh : public engine::Component {
 public:
  engine::Ref<engine::Transform> Center;
  std::shared_ptr<const engine::render::MaterialAsset> Material;
  float Power = 0.0f;
  glm::vec3 Direction{0.0f};

  const char* KindName() const override { return "RoundMesh"; }
  static void Describe(engine::data::Kind<RoundMesh>& k);

 protected:
  void Update() override;
};

}  // namespace game::util
