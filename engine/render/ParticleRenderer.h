#pragma once
// Draws a particle batch as small lit quads that face the camera. A particle system either
// fills Batch() every frame or points the renderer at its own batch with SetSource.

#include <functional>

#include "engine/render/ParticleBatch.h"
#include "engine/render/Renderer.h"

namespace engine::render {

class ParticleRenderer : public Renderer {
 public:
  ParticleBatch& Batch() { return _batch; }
  // A batch owned elsewhere, read at draw time (nullptr: none this frame).
  void SetSource(std::function<const ParticleBatch*()> source) { _source = std::move(source); }
  const ParticleBatch* CurrentBatch() const { return _source ? _source() : &_batch; }

  // Camera-facing quads for the current batch (world space), coloured per particle.
  void BuildQuads(Mesh& out, const glm::vec3& cameraRight, const glm::vec3& cameraUp, const glm::vec3& towardCamera) const;

  void CollectDraws(DrawContext& context) override;
  bool WorldBounds(Bounds& out) override;
  const char* KindName() const override { return "ParticleRenderer"; }

 private:
  ParticleBatch _batch;
  std::function<const ParticleBatch*()> _source;
  Mesh _quads;
};

}  // namespace engine::render
