#include "game/gameplay/WinchLoop.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"

namespace game::gameplay {

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegrees = kTwoPi / 360.0;
}  // namespace

void WinchLoop::Describe(engine::data::Kind<WinchLoop>& k) {
  (void)framework::Injection(k);
  k.Field("Radius", &WinchLoop::Radius).Range(0.0f, 20.0f);
  k.Field("Period", &WinchLoop::Period).Range(0.2f, 600.0f);
  k.Field("Phase", &WinchLoop::Phase).Range(-360.0f, 360.0f);
  k.Field("Clockwise", &WinchLoop::Clockwise);
}

glm::vec3 WinchLoop::OffsetAt(double seconds) const {
  // The angle is worked out from the whole time travelled, not summed step by step, so a
  // long level does not drift off its path and every round ends where it began.
  const double turns = std::fmod(seconds / static_cast<double>(Period), 1.0);
  const double angle = Phase * kDegrees + (Clockwise ? -1.0 : 1.0) * kTwoPi * turns;
  return {static_cast<float>(Radius.x * std::cos(angle)), static_cast<float>(Radius.y * std::sin(angle)), 0.0f};
}

void WinchLoop::OnSyncStart() {
  _centre = GetTransform().LocalPosition() - OffsetAt(0.0);
  SignalBus->Sub<&WinchLoop::OnStart>(this);
  SignalBus->Sub<&WinchLoop::OnFinish>(this);
}

void WinchLoop::OnStart(const framework::OnStartLevel&) {
  if (!_finished) _running = true;
}

void WinchLoop::OnFinish(const framework::FinishSignal&) {
  _running = false;
  _finished = true;
}

void WinchLoop::FixedUpdate() {
  if (!_running) return;
  _travelled += engine::Time::Get().deltaTime;  // the fixed step, inside a fixed step
  GetTransform().SetLocalPosition(_centre + OffsetAt(_travelled));
}

}  // namespace game::gameplay
