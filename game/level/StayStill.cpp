/*
 * Ends the level as lost when a character's limbs leave the shape they had at the start signal.
 * OnStart stores the offsets in _start, and FixedUpdate recomputes them into _now and compares the
 * two. _watching is on only between a successful OnStart and the first finish signal or excessive
 * move.
 */
#include "game/level/StayStill.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "game/character/AttachPoint.h"
#include "game/character/IKHandler.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"

namespace game::level {

using character::AttachPoint;
using character::BodyPart;

void StayStill::Describe(engine::data::Kind<StayStill>& k) {
  framework::Injection(k).Get("_character", &StayStill::_character);
  k.Field("Tolerance", &StayStill::Tolerance).Range(0.01f, 5.0f);
}

void StayStill::OnSyncStart() {
  if (!_character)
    throw engine::Error("StayStill on \"" + GetSceneObject().Path() + "\" needs an IKHandler on its object (a character)");
  SignalBus->Sub<&StayStill::OnStart>(this);
  SignalBus->Sub<&StayStill::OnFinish>(this);
}

bool StayStill::Offsets(std::vector<glm::vec3>& out) {
  out.clear();
  _character->AttachPoints(_points);
  const AttachPoint* anchor = nullptr;
  for (const AttachPoint* p : _points)
    if (p->Type == BodyPart::RightLeg) anchor = p;
  // Without an origin, out stays empty and the caller must not use it.
  if (!anchor) return false;
  const glm::vec3 a = anchor->Position();
  for (const AttachPoint* p : _points) out.push_back(p->Position() - a);
  return true;
}

void StayStill::OnStart(const framework::OnStartLevel&) {
  // A repeated start signal must not replace the baseline, and a finished level is not watched
  // again.
  if (_finished || _watching || !_character) return;
  if (!Offsets(_start)) {
    engine::Log::Error("StayStill on \"" + GetSceneObject().Path() +
                       "\": the character has no RightLeg attach point to measure from, so nothing is watched");
    return;
  }
  _watching = true;
}

void StayStill::OnFinish(const framework::FinishSignal&) {
  _watching = false;
  _finished = true;
}

void StayStill::FixedUpdate() {
  if (!_watching || !_character) return;
  // Offsets are paired by index, so lists of different length cannot be compared.
  if (!Offsets(_now) || _now.size() != _start.size()) return;
  // _worst is a running maximum and never falls. With a Tolerance of 0.5, a move of exactly 0.5 is
  // still allowed.
  for (size_t i = 0; i < _now.size(); ++i) _worst = std::max(_worst, glm::distance(_now[i], _start[i]));
  if (_worst <= Tolerance) return;
  _moved = true;
  // Cleared before firing, so the loss is sent once.
  _watching = false;
  SignalBus->Fire(framework::FinishSignal(false, 0, false));
}

}  // namespace game::level
