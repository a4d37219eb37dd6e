#include "engine/render/SkinnedMeshRenderer.h"

#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/MeshFilter.h"  // the primitive names of the authored "Mesh"

namespace engine::render {
namespace {

// The shortest rotation taking unit vector `from` onto unit vector `to`.
glm::quat FromTo(glm::vec3 from, glm::vec3 to) {
  float d = glm::dot(from, to);
  if (d < -0.999999f) {
    glm::vec3 axis = glm::cross(glm::vec3(1, 0, 0), from);
    if (glm::length(axis) < 1e-6f) axis = glm::cross(glm::vec3(0, 0, 1), from);
    return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
  }
  glm::vec3 c = glm::cross(from, to);
  return glm::normalize(glm::quat(1.0f + d, c.x, c.y, c.z));
}

}  // namespace

void SkinnedMeshRenderer::Awake() {
  if (!_mesh && limbRadius > 0.0f) BuildLimb(limbRadius);
  if (!_mesh && primitive != PrimitiveType::None) _mesh = Mesh::Primitive(primitive);
}

void SkinnedMeshRenderer::OnEnable() {
  // Back on after a frozen pose: whoever took the frozen mesh keeps it; this renderer skins a
  // fresh copy of the limb from its rest binding again.
  if (_frozen && _limbRest) {
    _mesh = std::make_shared<Mesh>(*_limbRest);
    _bindPoses.clear();
  }
  _frozen = false;
}

void SkinnedMeshRenderer::OnDisable() {
  // A limb skin switched off keeps its last pose (a rigid copy of a torn limb draws it); one that
  // goes with its object being destroyed has nothing left to show.
  if (!_limbRest || IsDestroyed() || GetSceneObject().IsDestroyed()) return;
  FreezePose();
  _frozen = true;
}

bool SkinnedMeshRenderer::BuildLimb(float radius) {
  auto fail = [this](const std::string& why) {
    Log::Error("SkinnedMeshRenderer on '" + GetSceneObject().Path() + "': cannot build the limb skin: " + why);
    return false;
  };
  if (!(radius > 0.0f)) return fail("the limb radius must be above 0, found " + std::to_string(radius));
  if (bones.size() < 2)
    return fail("it needs the upper and the lower bone (and optionally the end bone), found " +
                std::to_string(bones.size()) + " bone(s)");
  Transform* upper = bones[0].Get();
  Transform* lower = bones[1].Get();
  if (!upper) return fail("bone 0 (the upper bone) is missing");
  if (!lower) return fail("bone 1 (the lower bone) is missing");
  Transform* end = nullptr;
  if (bones.size() > 2) {
    end = bones[2].Get();
    if (!end) return fail("bone 2 (the end of the limb) is missing");
  } else if (!lower->Owner().Children().empty()) {
    end = &lower->Owner().Children().front()->GetTransform();
  }

  // Mesh space is the upper bone's space at rest: the limb runs from its origin through the lower
  // bone to the end.
  const glm::mat4 toUpper = glm::inverse(upper->LocalToWorldMatrix());
  const glm::mat4 lowerInUpper = toUpper * lower->LocalToWorldMatrix();
  const glm::vec3 joint(lowerInUpper[3]);
  const float length0 = glm::length(joint);
  if (length0 < 1e-5f) return fail("the lower bone '" + lower->Owner().Name() + "' sits on the upper bone");
  const glm::vec3 dir0 = joint / length0;
  glm::vec3 dir1 = dir0;
  float length1 = length0;  // no end bone: the lower part is as long as the upper one
  if (end) {
    glm::vec3 tip = glm::vec3(toUpper * glm::vec4(end->Position(), 1.0f)) - joint;
    length1 = glm::length(tip);
    if (length1 < 1e-5f) return fail("the end bone '" + end->Owner().Name() + "' sits on the lower bone");
    dir1 = tip / length1;
  }

  auto mesh = Mesh::SkinnedLimb(radius, length0, length1);
  mesh->name = "LimbSkin";
  const glm::mat3 along(FromTo(glm::vec3(0, 1, 0), dir0));
  for (auto& p : mesh->positions) p = along * p;
  for (auto& n : mesh->normals) n = along * n;
  // The mesh is straight; a limb bent at rest binds its lower bone as if turned straight, so the
  // lower part shows bent as the bones stand.
  glm::mat4 straightLower = glm::mat4(glm::mat3(FromTo(dir1, dir0))) * lowerInUpper;
  straightLower[3] = glm::vec4(joint, 1.0f);
  mesh->bindPoses = {glm::mat4(1.0f), glm::inverse(straightLower)};

  _limbRest = mesh;
  _mesh = std::make_shared<Mesh>(*mesh);
  _bindPoses.clear();
  _frozen = false;
  return true;
}

void SkinnedMeshRenderer::FreezePose() {
  if (!_mesh) return;
  // Never reshape a mesh that other renderers may share: take a copy first.
  if (!_limbRest) _mesh = std::make_shared<Mesh>(*_mesh);
  Mesh posed;
  BakeMesh(posed);
  const glm::mat4 self = GetTransform().LocalToWorldMatrix();
  const glm::mat4 toLocal = glm::inverse(self);
  // Drawn rigidly, normals go through the inverse transpose of `self`; its inverse is the transpose.
  const glm::mat3 normalToLocal = glm::transpose(glm::mat3(self));
  Mesh& m = *_mesh;
  for (size_t v = 0; v < m.positions.size(); ++v) {
    m.positions[v] = glm::vec3(toLocal * glm::vec4(posed.positions[v], 1.0f));
    glm::vec3 n = normalToLocal * posed.normals[v];
    float l = glm::length(n);
    m.normals[v] = l > 1e-12f ? n / l : posed.normals[v];
  }
  m.normals.resize(m.positions.size());
  // Bound where the bones stand now, so skinning shows exactly this shape too.
  size_t count = std::max(bones.size(), m.bindPoses.size());
  m.bindPoses.assign(count, glm::mat4(1.0f));
  for (size_t i = 0; i < count; ++i) {
    Transform* bone = i < bones.size() ? bones[i].Get() : nullptr;
    m.bindPoses[i] = bone ? glm::inverse(bone->LocalToWorldMatrix()) * self : glm::mat4(1.0f);
  }
  _bindPoses.clear();
  m.MarkChanged();
}

void SkinnedMeshRenderer::SetSharedMesh(std::shared_ptr<Mesh> mesh) {
  _mesh = std::move(mesh);
  _bindPoses.clear();
  _limbRest.reset();  // a mesh given from outside is never reshaped behind its owner's back
  _frozen = false;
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
  if (out.colors.size() != m.colors.size()) out.colors = m.colors;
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
  k.Field("LimbRadius", &SkinnedMeshRenderer::limbRadius).Range(0.0f, 10.0f);
}

}  // namespace engine::render
