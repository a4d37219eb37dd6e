#pragma once
// Draws a mesh bound to bone transforms, skinned every frame: each vertex follows its bones by
// its weights (linear blend skinning on the CPU, plenty for the game's few limb skins).

#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/render/Renderer.h"

namespace engine::render {

class SkinnedMeshRenderer : public Renderer {
 public:
  std::vector<Ref<Transform>> bones;  // authored: index i drives the mesh's bone i
  PrimitiveType primitive = PrimitiveType::None;  // authored stand-in mesh (unskinned)

  const std::shared_ptr<Mesh>& SharedMesh() const { return _mesh; }
  void SetSharedMesh(std::shared_ptr<Mesh> mesh);
  // Sets the bones and takes their current poses (relative to this object) as the bind pose.
  void SetBones(std::vector<Ref<Transform>> boneTransforms, bool recalculateBindPoses = true);
  // Bind poses from the bones' current world poses: bone i's inverse world matrix times this
  // object's world matrix.
  void RecalculateBindPoses();

  // The mesh in world space as the bones stand now.
  void BakeMesh(Mesh& out);

  void CollectDraws(DrawContext& context) override;
  bool WorldBounds(Bounds& out) override;

  static void Describe(data::Kind<SkinnedMeshRenderer>& k);
  const char* KindName() const override { return "SkinnedMeshRenderer"; }

 protected:
  void Awake() override;

 private:
  std::shared_ptr<Mesh> _mesh;
  std::vector<glm::mat4> _bindPoses;  // overrides the mesh's when set
  Mesh _skinned;                       // this frame's skinned copy, world space
};

}  // namespace engine::render
