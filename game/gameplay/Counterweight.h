#pragma once
// Counterweight: a weight that hangs from a winch's drum on a catch. With the winch's head cuffed
// and its rope tight, a press on the winch lets the catch go instead of turning the winch: the
// weight falls and so reels the rope in by the length it falls. Once let go it cannot be stopped
// (a second press does nothing more). The cuffed limb is drawn along the rope as in a pull, and
// every other rope gives way or takes in slack.
//
// The fall is the drum and weight of a simple pulley: the weight of mass Mass drives the drum and
// the rope, whose inertia counts as DrumMass at the drum's rim, so it falls with the constant
// acceleration g * Mass / (Mass + DrumMass) (free fall when DrumMass is 0), stepped in the fixed
// step. When the rope reaches MaxRopeStrain the load holds the weight: it stops dead and hangs,
// unless another rope is near its limit too, when the limb tears and the level is lost, as a held
// winch tears it. It falls again, from rest, once the strain has dropped below the near-limit
// mark (another rope moved the limb). It lands on Floor (a world height) and stays there. If the
// head is taken off while it falls, the catch takes the drum again.
//
// It sits on the weight's own object, a child of the winch.

#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace engine::rope {
class RopeCursor;
}

namespace game::gameplay {

class KatushkaHandler;

class Counterweight : public framework::InjectedMono {
 public:
  float Mass = 5.0f;      // of the weight, 0.01-1000
  float DrumMass = 0.0f;  // the drum's and rope's inertia as a mass at the drum's rim, 0-1000
  float Floor = -1.5f;    // world height the weight lands on, -100-100
  float Gravity = 9.81f;  // units per second squared, 0-100
  // Optional: a cylinder of height 2 along its y (a child of the weight) drawn as the cord from
  // the weight up to the drum, stretched as the weight falls.
  engine::Ref<engine::Transform> Cord;

  enum class Phase { Held, Falling, Stalled, Landed, Done };
  Phase GetPhase() const { return _phase; }
  float Speed() const { return _speed; }    // downward, units per second
  float Dropped() const { return _dropped; }  // since it was let go
  float FallTime() const { return _fallTime; }  // seconds of falling since it was let go
  float Acceleration() const { return Gravity * Mass / (Mass + DrumMass); }

  void OnSyncStart() override;
  void FixedUpdate() override;

  const char* KindName() const override { return "Counterweight"; }
  static void Describe(engine::data::Kind<Counterweight>& k);

 private:
  void OnFinish(const framework::FinishSignal& signal);
  bool Cuffed() const;
  // Takes `length` of rope in and draws the limb along the rope, as one step of a pull.
  void Reel(float length);
  void DrawCord();

  engine::Ref<KatushkaHandler> _winch;
  engine::Ref<engine::rope::RopeCursor> _cursor;  // where the winch's rope is taken in
  Phase _phase = Phase::Held;
  float _speed = 0.0f;
  float _dropped = 0.0f;
  float _fallTime = 0.0f;
  int _presses = 0;  // of the winch, as last seen
  float _drumHeight = 0.0f;  // world height of the cord's top: where the cord meets the drum
  std::vector<glm::vec3> _path;  // reused by every step
};

}  // namespace game::gameplay
