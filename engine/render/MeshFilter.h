#pragma once
// Holds the mesh that the object's MeshRenderer draws: an authored primitive or a mesh set in code.

#include <memory>

#include "engine/core/Component.h"
#include "engine/data/Registry.h"
#include "engine/render/Mesh.h"

namespace engine::render {


class MeshFilter : public Component {
 public:
  PrimitiveType primitive = PrimitiveType::None;  // authored

  // The mesh (the authored primitive until one is set).
  const std::shared_ptr<Mesh>& SharedMesh();
  void SetSharedMesh(std::shared_ptr<Mesh> mesh) { _mesh = std::move(mesh); }

  static void Describe(data::Kind<MeshFilter>& k) { k.Field("Mesh", &MeshFilter::primitive); }
  const char* KindName() const override { return "MeshFilter"; }

 private:
  std::shared_ptr<Mesh> _mesh;
};

}  // namespace engine::render
