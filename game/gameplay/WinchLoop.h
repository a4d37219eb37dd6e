#pragma once
// WinchLoop: carries a winch round a closed path, an ellipse in the view plane, once every
// Period seconds. The winch stands where the scene put it until the level starts; from the tap to
// start on it travels, one fixed step at a time, and it stops where it is when the level ends.
// Its rope's anchor and its resting head are children of the winch and travel with it, so a
// cuffed limb is pulled toward wherever the winch is now: the player times the hold.
//
// The scene's position is the point of the path at angle Phase (degrees, counted from the
// ellipse's +x axis toward +y); the ellipse's centre lies Radius away from it. Clockwise runs the
// path the other way round as seen by the camera.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace game::gameplay {

class WinchLoop : public framework::InjectedMono {
 public:
  glm::vec2 Radius{0.0f};  // semi-axes along x and y, world units, 0-20 each
  float Period = 4.0f;     // seconds of one round, 0.2-600
  float Phase = 0.0f;      // angle of the scene's position on the path, degrees, -360-360
  bool Clockwise = false;

  // The offset from the path's centre after `seconds` of travel.
  glm::vec3 OffsetAt(double seconds) const;
  // Seconds travelled since the level started.
  double Travelled() const { return _travelled; }
  bool IsRunning() const { return _running; }

  void OnSyncStart() override;
  void FixedUpdate() override;

  const char* KindName() const override { return "WinchLoop"; }
  static void Describe(engine::data::Kind<WinchLoop>& k);

 private:
  void OnStart(const framework::OnStartLevel& signal);
  void OnFinish(const framework::FinishSignal& signal);

  glm::vec3 _centre{0.0f};  // in the parent's space
  double _travelled = 0.0;
  bool _running = false;
  bool _finished = false;
};

}  // namespace game::gameplay
