/*
 * Turns the mesh held by the object's MeshFilter into one DrawItem placed by the object's
 * transform; without a filter or a mesh it adds nothing and reports no bounds.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/render/MeshFilter.h"

namespace engine::render {

const std::shared_ptr<Mesh>& MeshFilter::SharedMesh() {
  // Resolved on first use and then kept, so changing primitive has no effect while a mesh is held;
  // setting a null mesh brings the primitive back.
  if (!_mesh && primitive != PrimitiveType::None) _mesh = Mesh::Primitive(primitive);
  return _mesh;
}

void MeshRenderer::CollectDraws(DrawContext& context) {
  auto* filter = GetComponent<MeshFilter>();
  if (!filter || !filter->SharedMesh()) return;
  DrawItem item;
  item.mesh = filter->SharedMesh().get();
  item.model = GetTransform().LocalToWorldMatrix();
  item.material = DrawMaterial();
  item.castShadows = castShadows;
  item.receiveShadows = receiveShadows;
  context.items->push_back(item);
}

bool MeshRenderer::WorldBounds(Bounds& out) {
  auto* filter = GetComponent<MeshFilter>();
  if (!filter || !filter->SharedMesh() || filter->SharedMesh()->positions.empty()) return false;
  out = filter->SharedMesh()->GetBounds().Transformed(GetTransform().LocalToWorldMatrix());
  return true;
}

}  // namespace engine::render
