#pragma once
// Tether: a winch strapped to a character's limb instead of standing in the scene, so its rope
// runs from that limb to whatever limb its head is cuffed onto. The winch rides along with the
// limb (keeping the place the scene gave it beside the limb), its anchor and resting head with
// it. Held, it reels in as any winch does, and the rope draws both of its ends toward each other:
// each limb eases toward the pair's centre of mass (Mass at the carrying limb, HeadMass at the
// head's), so the lighter end travels the farther and the pull is an inner force of the pair:
// their common centre stays where it is, as a rope between two skaters leaves theirs. The pull
// ends, or tears the head's limb, at the strain limit as with every other winch: the limbs come
// together until the body holds them and the reeled rope reaches its limit. The carrying limb
// takes no head.
//
// It sits on the winch's object (a rig in the winch group). Limb names the attach point object.

#include <glm/vec3.hpp>

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace engine {
class Transform;
}
namespace game::character {
class AttachPoint;
}

namespace game::gameplay {

class KatushkaHandler;

class Tether : public framework::InjectedMono {
 public:
  engine::Ref<engine::Transform> Limb;  // the attach point the winch is strapped to
  float Mass = 1.0f;      // at the carrying limb, 0.01-1000
  float HeadMass = 1.0f;  // at the head's limb, 0.01-1000

  character::AttachPoint* Carrier() const { return _point.Get(); }
  // The winch's place relative to its limb, from the scene.
  const glm::vec3& Offset() const { return _offset; }

  void OnSyncStart() override;
  void FixedUpdate() override;
  void Update() override;
  // One step of the winch's pull: draws the head's limb and the carrying limb toward each other.
  void DrawTogether();

  const char* KindName() const override { return "Tether"; }
  static void Describe(engine::data::Kind<Tether>& k);

 private:
  void OnFinish(const framework::FinishSignal& signal);
  void Follow();

  engine::Ref<KatushkaHandler> _winch;
  engine::Ref<character::AttachPoint> _point;
  glm::vec3 _offset{0.0f};
  bool _lost = false;  // a lost level: the winch stays where it is
};

}  // namespace game::gameplay
