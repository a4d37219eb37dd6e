/*
 * Pushes the component's authored values into its material on every Update, so edits to the fields
 * show at the next one.
 */
#include "game/util/RoundMesh.h"

namespace game::util {

void RoundMesh::Describe(engine::data::Kind<RoundMesh>& k) {
  k.Field("Center", &RoundMesh::Center);
  k.Field("Material", &RoundMesh::Material);
  k.Field("Power", &RoundMesh::Power);
  k.Field("Direction", &RoundMesh::Direction);
}

void RoundMesh::Update() {
  // Until both references are set nothing is written.
  if (!Center || !Material) return;
  engine::render::Material& material = *Material->Shared();
  material.SetVector("_Center", glm::vec4(Center->LocalPosition(), 0.0f));
  material.SetVector("_Direction", glm::vec4(Direction, 0.0f));
  material.SetFloat("_Power", Power);
}

}  // namespace game::util
