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
  float limbRadius = 0.0f;                         // authored: > 0 builds a limb skin from the bones

  const std::shared_ptr<Mesh>& SharedMesh() const { return _mesh; }
  void SetSharedMesh(std::shared_ptr<Mesh> mesh);
  // Sets the bones and takes their current poses (relative to this object) as the bind pose.
  void SetBones(std::vector<Ref<Transform>> boneTransforms, bool recalculateBindPoses = true);
  // Bind poses from the bones' current world poses: bone i's inverse world matrix times this
  // object's world matrix.
  void RecalculateBindPoses();

  // The mesh in world space as the bones stand now.
  void BakeMesh(Mesh& out);

  // Builds the limb skin of `radius` from the bones as they stand now (taken as the rest pose)
  // and draws it. False, with an error naming the object logged, when the bones cannot make a
  // limb (fewer than two, a missing one, a bone on top of the next); the mesh is then unchanged.
  bool BuildLimb(float radius);
  // Makes the limb as it stands now the mesh's own shape, in this object's space, bound to the
  // bones' current poses: skinning shows the same, and so does drawing the mesh rigidly.
  void FreezePose();

  void CollectDraws(DrawContext& context) override;
  bool WorldBounds(Bounds& out) override;

  static void Describe(data::Kind<SkinnedMeshRenderer>& k);
  const char* KindName() const override { return "SkinnedMeshRenderer"; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::shared_ptr<Mesh> _mesh;
  std::vector<glm::mat4> _bindPoses;  // overrides the mesh's when set
  Mesh _skinned;                       // this frame's skinned copy, world space
  std::shared_ptr<const Mesh> _limbRest;  // the built limb as bound at rest (limb skins only)
  bool _frozen = false;                   // _mesh holds a frozen pose handed to whoever shares it
};

}  // namespace engine::render
