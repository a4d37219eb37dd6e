/*
 * Turns a particle batch into a single world-space mesh of quads. CollectDraws takes the axes from
 * the context's camera, BuildQuads refills the renderer's own mesh with four vertices and six
 * indices per particle, and the result goes out as one DrawItem. WorldBounds works from the batch
 * alone, without a camera.
 */
#include "engine/render/ParticleRenderer.h"

#include <cmath>

#include "engine/render/Camera.h"

namespace engine::render {

void ParticleRenderer::BuildQuads(Mesh& out, const glm::vec3& cameraRight, const glm::vec3& cameraUp,
                                  const glm::vec3& towardCamera) const {
  out.positions.clear();
  out.normals.clear();
  out.uvs.clear();
  out.colors.clear();
  out.indices.clear();
  const ParticleBatch* batch = CurrentBatch();
  if (!batch) return;
  for (const Particle& p : batch->particles) {
    float a = glm::radians(p.rotation);
    // Half-length edge vectors, turned within the plane of the camera axes: with size 0.1 and
    // rotation 0 the corners lie 0.05 to either side of the position.
    glm::vec3 r = (cameraRight * std::cos(a) + cameraUp * std::sin(a)) * (p.size * 0.5f);
    glm::vec3 u = (-cameraRight * std::sin(a) + cameraUp * std::cos(a)) * (p.size * 0.5f);
    auto base = static_cast<uint32_t>(out.positions.size());
    const glm::vec3 corners[4] = {p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u};
    const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      out.positions.push_back(corners[i]);
      out.normals.push_back(towardCamera);
      out.uvs.push_back(uv[i]);
      out.colors.push_back(p.color);
    }
    // Front toward the camera.
    bool flip = glm::dot(glm::cross(corners[1] - corners[0], corners[2] - corners[0]), towardCamera) < 0;
    // The sign depends on the handedness of the axes passed in; swapping the last two indices of
    // both triangles keeps the quad from being culled.
    if (flip)
      out.indices.insert(out.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    else
      out.indices.insert(out.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  out.MarkChanged();
}

void ParticleRenderer::CollectDraws(DrawContext& context) {
  if (!context.camera) return;
  const Transform& cam = context.camera->GetTransform();
  BuildQuads(_quads, cam.Right(), cam.Up(), -cam.Forward());
  if (_quads.indices.empty()) return;
  DrawItem item;
  // The item keeps a bare pointer to _quads, which the next CollectDraws refills. Its model matrix
  // stays the identity because the corners are already in world space.
  item.mesh = &_quads;
  item.material = DrawMaterial();
  item.castShadows = false;
  item.receiveShadows = receiveShadows;
  item.faceCamera = true;
  context.items->push_back(item);
}

bool ParticleRenderer::WorldBounds(Bounds& out) {
  const ParticleBatch* batch = CurrentBatch();
  if (!batch || batch->particles.empty()) return false;
  out = {batch->particles[0].position, batch->particles[0].position};
  for (auto& p : batch->particles) {
    // A full size of padding covers every rotation: a quad of size 0.1 reaches only about 0.071 to
    // its corners.
    out.Encapsulate(p.position - glm::vec3(p.size));
    out.Encapsulate(p.position + glm::vec3(p.size));
  }
  return true;
}

}  // namespace engine::render
