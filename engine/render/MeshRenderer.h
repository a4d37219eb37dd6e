#pragma once
// Draws the mesh of the object's MeshFilter with the object's transform.

#include "engine/render/Renderer.h"

namespace engine::render {

class MeshRenderer : public Renderer {
 public:
  void CollectDraws(DrawContext& context) override;
  bool WorldBounds(Bounds& out) override;
  const char* KindName() const override { return "MeshRenderer"; }
};

}  // namespace engine::render
