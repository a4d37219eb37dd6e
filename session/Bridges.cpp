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
      // Sized once, then written in place: a burst of confetti is hundreds of particles a frame.
      const auto& live = system->Particles();
      auto& out = renderer->Batch().particles;
      out.resize(live.size());
      for (size_t i = 0; i < live.size(); ++i) {
        engine::render::Particle& q = out[i];
        q.position = live[i].position;
        q.color = live[i].color;
        q.size = live[i].size;
        q.rotation = 0.0f;
      }
    }
  });
}

}  // namespace session
