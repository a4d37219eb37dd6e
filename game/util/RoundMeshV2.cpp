/*
 * Copies the authored bend values and the centre's local position into the material at each
 * Update.
 */
#include "game/util/RoundMeshV2.h"

namespace game::util {

void RoundMeshV2::Describe(engine::data::Kind<RoundMeshV2>& k) {
  k.Field("Center", &RoundMeshV2::Center);
  k.Field("Material", &RoundMeshV2::Material);
  k.Field("Power", &RoundMeshV2::Power);
  k.Field("Offset", &RoundMeshV2::Offset);
}

void RoundMeshV2::Update() {
  // Either reference may be unset; the material then keeps what it had.
  if (!Center || !Material) return;
  engine::render::Material& material = *Material->Shared();
  material.SetVector("_Center", glm::vec4(Center->LocalPosition(), 0.0f));
  material.SetFloat("_Power", Power);
  material.SetFloat("_Offset", Offset);
}

}  // namespace game::util
