#pragma once
// StayStill: a character that must not be moved. From the tap to start on it watches its attach
// points, measured from its right-leg point as the pose check measures them; when a rope draws
// any of them further than Tolerance from where it stood at the start, the level is lost at once
// (FinishSignal {false, 0, false}). Its target pose is the pose it starts in, so the win needs it
// untouched anyway; this makes the mistake show when it is made, not at the next pose check.
// It watches until the level ends, whoever ends it. Checked once per fixed step.

#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace game::character {
class AttachPoint;
class IKHandler;
}  // namespace game::character

namespace game::level {

class StayStill : public framework::InjectedMono {
 public:
  float Tolerance = 0.5f;  // world units an attach point may move, 0.01-5

  bool HasMoved() const { return _moved; }
  // The furthest any attach point has been from its start so far (0 before the level starts).
  float WorstMove() const { return _worst; }

  void OnSyncStart() override;
  void FixedUpdate() override;

  const char* KindName() const override { return "StayStill"; }
  static void Describe(engine::data::Kind<StayStill>& k);

 private:
  void OnStart(const framework::OnStartLevel& signal);
  void OnFinish(const framework::FinishSignal& signal);
  // Each attach point's offset from the right-leg point, in the order IKHandler lists them.
  bool Offsets(std::vector<glm::vec3>& out);

  engine::Ref<character::IKHandler> _character;
  // Kept between steps so a check asks nothing of the heap.
  std::vector<character::AttachPoint*> _points;
  std::vector<glm::vec3> _start;
  std::vector<glm::vec3> _now;
  float _worst = 0.0f;
  bool _watching = false;
  bool _finished = false;
  bool _moved = false;
};

}  // namespace game::level
