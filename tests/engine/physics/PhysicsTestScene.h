/*
 * Gives physics tests a running engine with one scene and builders that place an object, set its
 * layer and attach a sized collider. The builders add no Rigidbody, so an object is plain collider
 * geometry until a test adds one. Run then drives the engine frame by frame.
 */
#pragma once
// A small physics scene for tests: an engine, one scene and helpers that build bodies.

#include <glm/glm.hpp>

#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace engine::physics::testing {

struct PhysicsTestScene {
  Engine engine;
  // The initializer reads engine, so engine must stay declared above it.
  Scene& scene = engine.Scenes().CreateScene("physics");

  SceneObject* Box(const std::string& name, const glm::vec3& position, const glm::vec3& size, int layer = 0,
                   Transform* parent = nullptr) {
    SceneObject* o = SceneObject::Create(name, parent, &scene);
    o->GetTransform().SetPosition(position);
    o->SetLayer(layer);
    o->AddComponent<BoxCollider>()->SetSize(size);
    return o;
  }
  SceneObject* Ball(const std::string& name, const glm::vec3& position, float radius, int layer = 0) {
    SceneObject* o = SceneObject::Create(name, nullptr, &scene);
    o->GetTransform().SetPosition(position);
    o->SetLayer(layer);
    o->AddComponent<SphereCollider>()->SetRadius(radius);
    return o;
  }
  // The ground: a static box whose top is at y = 0.
  SceneObject* Ground() { return Box("Ground", {0, -0.5f, 0}, {40, 1, 40}, Layers::NameToLayer("Ground")); }

  void Run(float seconds, float dt = 1.0f / 60.0f) {
    // The margin drops a frame that float rounding could add: Run(0.5f) gives 30 frames of 1/60,
    // not 31.
    for (float t = 0; t < seconds - 1e-6f; t += dt) engine.Frame(dt);
  }
};

}  // namespace engine::physics::testing
