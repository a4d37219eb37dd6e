#include "engine/rope/RegisterKinds.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/data/Registry.h"
#include "engine/physics/Collider.h"
#include "engine/rope/RopeSettings.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeAttachment.h"
#include "engine/rope/RopeCursor.h"

namespace engine::rope {
namespace {

// The work a file's ropes add to each physics step, as a count of particle passes: particles x
// Substeps x Iterations, summed over the ropes. A rope is counted at the particles it holds when
// paid out to kReach (the widest a level is) or at its built length, whichever is longer, at most
// its particle limit. A pass costs about 23 ns on one core (a rope of 4096 particles and 48
// iterations plays 60 steps in 0.28 s), so the limit is some 5 ms of a 16.7 ms step; the
// shipped levels need at most 19296 (level 30).
constexpr double kMaxRopeWork = 200000;
// The same ropes' tests of a particle against a collider: particles x Substeps x the colliders
// on the rope's CollideLayers. Colliders stacked where a rope hangs are all tested each substep,
// about 12-20 ns a test: 4096 particles at 16 substeps among 2000 boxes take 94 s for 60 steps.
// The shipped levels need at most 385920 (level 30).
constexpr double kMaxRopeContacts = 1000000;
constexpr float kReach = 20.0f;

double RopeParticles(const Rope& r) {
  const float scale = std::max(r.SpaceScale(), 1e-6f);
  return std::min<double>(RopeSettings{}.MaxParticles, std::ceil(std::max(r.InitialLength, kReach) / scale / r.Resolution) + 1.0);
}

std::string Whole(double n) { return std::to_string(static_cast<long long>(n)); }

void CheckRopeWork(const data::BuiltFile& file) {
  int onLayer[32] = {};
  for (Component* c : file.Components())
    if (dynamic_cast<const physics::Collider*>(c)) {
      const int layer = c->GetSceneObject().Layer();
      if (layer >= 0 && layer < 32) ++onLayer[layer];
    }
  double work = 0, contacts = 0;
  for (Component* c : file.Components()) {
    const auto* r = dynamic_cast<const Rope*>(c);
    if (!r) continue;
    double obstacles = 0;
    for (int layer = 0; layer < 32; ++layer) obstacles += r->CollideLayers.Contains(layer) ? onLayer[layer] : 0;
    const double steps = RopeParticles(*r) * r->Substeps;
    work += steps * r->Iterations;
    contacts += steps * obstacles;
    const std::string reach = " (a rope counted paid out to " + std::to_string(static_cast<int>(kReach)) + " units)";
    if (work > kMaxRopeWork)
      throw data::DataError(file.PointerOf(*c), "the file's ropes need " + Whole(work) +
                                                    " particle passes a physics step (particles x Substeps x Iterations" +
                                                    reach + "), over the limit of " + Whole(kMaxRopeWork) +
                                                    "; use a coarser Resolution or fewer Substeps or Iterations");
    if (contacts > kMaxRopeContacts)
      throw data::DataError(file.PointerOf(*c), "the file's ropes need " + Whole(contacts) +
                                                    " collider tests a physics step (particles x Substeps x colliders on "
                                                    "the rope's CollideLayers" + reach + "), over the limit of " +
                                                    Whole(kMaxRopeContacts) +
                                                    "; use a coarser Resolution, fewer Substeps or fewer CollideLayers");
  }
}

}  // namespace

void RegisterKinds(data::ComponentRegistry& registry) {
  registry.AddFileCheck("rope work", &CheckRopeWork);
  registry.Add<Rope>("Rope");
  registry.Add<RopeCursor>("RopeCursor");
  registry.Add<RopeAttachment>("RopeAttachment");
}

}  // namespace engine::rope
