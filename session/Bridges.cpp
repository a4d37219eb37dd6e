#include "session/Bridges.h"

#include "engine/anim/ParticleSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/physics/Physics.h"
#include "engine/core/Scene.h"
#include "engine/render/ParticleRenderer.h"
#include "engine/render/RopeRenderer.h"
#include "engine/rope/Rope.h"

namespace session {

void InstallLayerCollisions() {
  engine::physics::Physics::IgnoreLayerCollision(engine::Layers::NameToLayer("RopeHead"),
                                                 engine::Layers::NameToLayer("Character"), true);
}

void InstallBridges() {
  engine::render::RopeRenderer::SetDefaultSource([](engine::SceneObject& o, std::vector<glm::vec3>& points) {
    auto* rope = o.GetComponentInParent<engine::rope::Rope>();
    if (!rope) return false;
    rope->WorldPath(points);
    return true;
  });
  // Before the scene is drawn, every particle renderer takes its system's live particles.
  engine::Engine::Get().AddSystem(engine::Phase::Render, -100, "bridge.particles", [] {
    engine::Scene* scene = engine::Engine::Get().Scenes().GetActiveScene();
    if (!scene) return;
    // The scene keeps its renderers listed; only those on active objects take particles.
    for (auto* renderer : scene->ComponentsOfKind<engine::render::ParticleRenderer>()) {
      if (!renderer->GetSceneObject().ActiveInHierarchy()) continue;
      auto* system = renderer->GetComponent<engine::anim::ParticleSystem>();
      if (!system) continue;
      auto& batch = renderer->Batch();
      batch.particles.clear();
      for (const auto& p : system->Particles()) {
        engine::render::Particle q;
        q.position = p.position;
        q.color = p.color;
        q.size = p.size;
        batch.particles.push_back(q);
      }
    }
  });
}

}  // namespace session
