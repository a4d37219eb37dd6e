#pragma once
// Registers the render module's component kinds (Camera, Light, MeshFilter, MeshRenderer,
// SkinnedMeshRenderer, RopeRenderer, ParticleRenderer) so scene files can author them.
// Safe to call more than once.

namespace engine::render {

void RegisterKinds();

}  // namespace engine::render
