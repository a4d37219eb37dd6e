#pragma once
// Feeds the second bending shader: every frame the material gets the bend centre (the local
// position of `Center`), its power and its offset.

#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/data/Registry.h"
#include "engine/render/Renderer.h"

namespace game::util {

class RoundMeshV2 : public engine::Component {
 public:
  engine::Ref<engine::Transform> Center;
  std::shared_ptr<const engine::render::MaterialAsset> Material;
  float Power = 0.0f;
  float Offset = 0.0f;

  const char* KindName() const override { return "RoundMeshV2"; }
  static void Describe(engine::data::Kind<RoundMeshV2>& k);

 protected:
  void Update() override;
};

}  // namespace game::util
