/*
 * Adds the module's component kinds to the single registry instance, each under its name as a
 * string. The last four also name Renderer as their base; Renderer itself has pure virtual
 * methods, so no plain Renderer object can exist.
 */
#include "engine/render/RegisterKinds.h"

#include "engine/data/Registry.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleRenderer.h"
#include "engine/render/RopeRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"

namespace engine::render {

void RegisterKinds() {
  auto& r = data::ComponentRegistry::Instance();
  r.Add<Camera>("Camera");
  r.Add<Light>("Light");
  r.Add<MeshFilter>("MeshFilter");
  r.Add<Renderer>("Renderer");
  r.Add<MeshRenderer, Renderer>("MeshRenderer");
  r.Add<SkinnedMeshRenderer, Renderer>("SkinnedMeshRenderer");
  r.Add<RopeRenderer, Renderer>("RopeRenderer");
  r.Add<ParticleRenderer, Renderer>("ParticleRenderer");
}

}  // namespace engine::render
