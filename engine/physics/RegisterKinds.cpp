#include "engine/physics/RegisterKinds.h"

#include "engine/data/Registry.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/CharacterJoint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace engine::physics {
namespace {

// What one file may ask of the physics. Bullet's broadphase pairs up colliders that overlap,
// and colliders stacked in one place all overlap: the work grows with the square of their count.
// Measured on one core, 60 steps with every collider in one place:
//   - colliders alone (no body): 2000 take 0.24 s, 4000 0.89 s, 10000 6.2 s;
//   - a rigid body makes a contact with everything it overlaps, each a few kilobytes and solved
//     every step: 141 stacked bodies take 0.27 s and 90 MB, 10 bodies among 1990 colliders 1.0 s
//     and 150 MB, 500 stacked bodies 2.9 s and 870 MB.
// So the count of colliders is held to kMaxColliders, and bodies x colliders (every contact a
// body could make) to kMaxBodyPairs. The largest shipped level has 51 bodies and 46 colliders.
constexpr size_t kMaxColliders = 2000;
constexpr size_t kMaxBodyPairs = 10000;

void CheckColliderCount(const data::BuiltFile& file) {
  size_t colliders = 0, bodies = 0;
  for (Component* c : file.Components()) {
    const bool collider = dynamic_cast<const Collider*>(c) != nullptr;
    const bool body = !collider && dynamic_cast<const Rigidbody*>(c) != nullptr;
    if (!collider && !body) continue;
    colliders += collider;
    bodies += body;
    if (colliders > kMaxColliders)
      throw data::DataError(file.PointerOf(*c), "the file builds more than " + std::to_string(kMaxColliders) +
                                                    " colliders, more than the physics can pair up in time (a level has "
                                                    "a few hundred at most)");
    if (bodies * colliders > kMaxBodyPairs)
      throw data::DataError(file.PointerOf(*c), "the file's " + std::to_string(bodies) + " rigid bodies and " +
                                                    std::to_string(colliders) + " colliders could make " +
                                                    std::to_string(bodies * colliders) +
                                                    " contacts (bodies x colliders), over the limit of " +
                                                    std::to_string(kMaxBodyPairs));
  }
}

}  // namespace

void RegisterKinds(data::ComponentRegistry& registry) {
  registry.AddFileCheck("collider count", &CheckColliderCount);
  registry.Add<Collider>("Collider");
  registry.Add<BoxCollider, Collider>("BoxCollider");
  registry.Add<SphereCollider, Collider>("SphereCollider");
  registry.Add<CapsuleCollider, Collider>("CapsuleCollider");
  registry.Add<Rigidbody>("Rigidbody");
  registry.Add<CharacterJoint>("CharacterJoint");
}

void RegisterKinds() { RegisterKinds(data::ComponentRegistry::Instance()); }

}  // namespace engine::physics
