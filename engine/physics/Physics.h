#pragma once
// Physics queries on the active scene's world, and the layer collision table.
//
// Casts report the first collider met on the masked layers. Colliders that the ray or sphere
// already overlaps where it starts are ignored, so a cast from inside a collider finds what lies
// beyond it. Triggers are ignored unless the query asks for them. Queries see the scene as it
// is at the moment of the call: moved transforms are brought into the world first.

#include <glm/glm.hpp>

#include <limits>
#include <vector>

#include "engine/data/FieldCodec.h"
#include "engine/physics/RaycastHit.h"

namespace engine {
class Scene;
}

namespace engine::physics {

class Collider;

enum class QueryTriggerInteraction { Ignore, Collide };

class Physics {
 public:
  // Every layer but "Ignore Raycast" (layer 2).
  static constexpr unsigned kDefaultRaycastLayers = ~(1u << 2);
  static constexpr unsigned kAllLayers = 0xFFFFFFFFu;
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                      float maxDistance = kInfinity, unsigned layerMask = kDefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance,
                      data::LayerMask layerMask, QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore) {
    return Raycast(origin, direction, hit, maxDistance, layerMask.value, triggers);
  }
  // Sweeps a sphere of `radius` from `origin` along `direction`.
  static bool SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit& hit,
                         float maxDistance = kInfinity, unsigned layerMask = kDefaultRaycastLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
  static bool SphereCast(const glm::vec3& origin, float radius, const glm::vec3& direction, RaycastHit& hit,
                         float maxDistance, data::LayerMask layerMask,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore) {
    return SphereCast(origin, radius, direction, hit, maxDistance, layerMask.value, triggers);
  }
  // Colliders touching or inside the sphere, in no particular order. The pointers are valid
  // during the calling frame.
  static std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius,
                                              unsigned layerMask = kAllLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
  static bool CheckSphere(const glm::vec3& center, float radius, unsigned layerMask = kAllLayers,
                          QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);

  // The same queries on a given scene's world.
  static bool Raycast(Scene& scene, const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                      float maxDistance, unsigned layerMask, QueryTriggerInteraction triggers);
  static bool SphereCast(Scene& scene, const glm::vec3& origin, float radius, const glm::vec3& direction,
                         RaycastHit& hit, float maxDistance, unsigned layerMask, QueryTriggerInteraction triggers);
  static std::vector<Collider*> OverlapSphere(Scene& scene, const glm::vec3& center, float radius,
                                              unsigned layerMask, QueryTriggerInteraction triggers);
  // The same into a list the caller keeps (emptied first; no allocation once it has grown).
  static void OverlapSphere(Scene& scene, const glm::vec3& center, float radius, unsigned layerMask,
                            QueryTriggerInteraction triggers, std::vector<Collider*>& out);

  // Brings moved transforms into the active scene's world now (queries do this themselves).
  static void SyncTransforms();
  // The same for one scene's world.
  static void SyncTransforms(Scene& scene);

  // Whether bodies on two layers push each other (all pairs do, unless told otherwise).
  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);
  // The layers that objects on `layer` collide with.
  static unsigned CollisionMask(int layer);
  // Bumped whenever the table changes.
  static unsigned CollisionTableVersion();

  static glm::vec3 Gravity();
  static void SetGravity(const glm::vec3& gravity);
};

}  // namespace engine::physics
