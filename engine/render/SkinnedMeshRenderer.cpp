#include "engine/render/SkinnedMeshRenderer.h"

#include "engine/core/Transform.h"

namespace engine::render {

void SkinnedMeshRenderer::Awake() {
  if (!_mesh && primitive != PrimitiveType::None) _mesh = Mesh::Primitive(primitive);
}

void SkinnedMeshRenderer::SetSharedMesh(std::shared_ptr<Mesh> mesh) {
  _mesh = std::move(mesh);
  _bindPoses.clear();
}

void SkinnedMeshRenderer::SetBones(std::vector<Ref<Transform>> boneTransforms, bool recalculateBindPoses) {
  bones = std::move(boneTransforms);
  if (recalculateBindPoses) RecalculateBindPoses();
}

void SkinnedMeshRenderer::RecalculateBindPoses() {
  _bindPoses.clear();
  glm::mat4 self = GetTransform().LocalToWorldMatrix();
  for (auto& b : bones) _bindPoses.push_back(b ? glm::inverse(b->LocalToWorldMatrix()) * self : glm::mat4(1.0f));
}

void SkinnedMeshRenderer::BakeMesh(Mesh& out) {
  out.positions.clear();
  out.normals.clear();
  if (!_mesh) return;
  const Mesh& m = *_mesh;
  glm::mat4 self = GetTransform().LocalToWorldMatrix();
  const auto& binds = _bindPoses.empty() ? m.bindPoses : _bindPoses;
  // One matrix per bone: mesh space -> world through the bone as it stands now. A missing or
  // destroyed bone leaves its vertices where the object's own transform puts them.
  std::vector<glm::mat4> skin(binds.size());
  for (size_t i = 0; i < binds.size(); ++i) {
    Transform* bone = i < bones.size() ? bones[i].Get() : nullptr;
    skin[i] = bone ? bone->LocalToWorldMatrix() * binds[i] : self;
  }
  bool skinned = !skin.empty() && m.boneWeights.size() == m.positions.size();
  out.positions.resize(m.positions.size());
  out.normals.resize(m.positions.size());
  for (size_t v = 0; v < m.positions.size(); ++v) {
    glm::mat4 mat(0.0f);
    if (skinned) {
      float total = 0.0f;
      for (int k = 0; k < 4; ++k) {
        float w = m.boneWeights[v][k];
        int b = m.boneIndices[v][k];
        if (w <= 0.0f || b < 0 || b >= static_cast<int>(skin.size())) continue;
        mat += skin[b] * w;
        total += w;
      }
      mat = total > 0.0f ? mat * (1.0f / total) : self;
    } else {
      mat = self;
    }
    out.positions[v] = glm::vec3(mat * glm::vec4(m.positions[v], 1.0f));
    glm::vec3 n = v < m.normals.size() ? m.normals[v] : glm::vec3(0, 1, 0);
    glm::vec3 wn = glm::mat3(mat) * n;
    float l = glm::length(wn);
    out.normals[v] = l > 1e-12f ? wn / l : n;
  }
  if (out.uvs.size() != m.uvs.size()) out.uvs = m.uvs;
  if (out.indices.size() != m.indices.size()) out.indices = m.indices;
  out.MarkChanged();
}

void SkinnedMeshRenderer::CollectDraws(DrawContext& context) {
  if (!_mesh) return;
  BakeMesh(_skinned);
  DrawItem item;
  item.mesh = &_skinned;
  item.material = DrawMaterial();
  item.castShadows = castShadows;
  item.receiveShadows = receiveShadows;
  context.items->push_back(item);
}

bool SkinnedMeshRenderer::WorldBounds(Bounds& out) {
  if (!_mesh || _mesh->positions.empty()) return false;
  if (_skinned.positions.empty()) BakeMesh(_skinned);
  out = _skinned.GetBounds();
  return true;
}

void SkinnedMeshRenderer::Describe(data::Kind<SkinnedMeshRenderer>& k) {
  k.Field("Bones", &SkinnedMeshRenderer::bones);
  k.Field("Mesh", &SkinnedMeshRenderer::primitive);
}

}  // namespace engine::render
