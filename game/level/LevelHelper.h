#pragma once
// The pose check that wins a level. From the tap to start on, it checks at once and then every
// CheckPositionDelay seconds whether every attach point of every character lies where the
// level's target pose wants it, measured from that character's right-leg point (so characters
// may stand anywhere; only their shapes count). When all points match at one check it drives
// the characters into the captured pose, arranges the closing turn (each lone character turns
// itself; several are re-parented under the camera focus point, which turns them together once
// the final pose is set) and publishes FinishSignal {true, 22, true}, once.
//
// It decides wins only: a loss comes from the winch (a torn limb), and it ends the check: a
// level is never both lost and won, so a ragdoll that falls into the pose wins nothing.
// Authoring errors (a character without a RightLeg point, a character or limb missing from the
// pose) end the check with a logged error, and the level can no longer be won.

#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace game::character {
class AttachPoint;
class CameraFocusPoint;
class IKHandler;
}  // namespace game::character

namespace game::level {

class CharacterPosition;

class LevelHelper : public framework::InjectedMono {
 public:
  // The money a won level pays.
  static constexpr int kWinPoints = 22;

  bool IsFinished() const { return _isFinished; }
  // The level was lost (a FinishSignal without a win came first); no check runs any more.
  bool IsLost() const { return _isLost; }
  // Attach points of all characters together, counted at start-up step 2.
  int TotalPoints() const { return _totalPoints; }

  void OnSyncStart() override;
  void OnSyncAfterStart() override;

  // One check; publishes the win when every point matches.
  void CheckPosition();

  // How far the characters are from the target pose right now, measured as the check measures
  // it; changes nothing (for tools that search for solutions).
  struct PoseGap {
    float total = 0.0f;  // sum over attach points of the distance to its target
    float worst = 0.0f;  // the largest of those distances
    int matched = 0;     // points within MaxWinPointAttachDistance
    int points = 0;      // points measured
    // Sum of the distances of the points to where the captured pose had them in the world (the
    // capture's own right-leg point, not the character's): a measure that moves with each limb
    // alone, for a search; the win is decided by the relative distances above.
    float absolute = 0.0f;
  };
  PoseGap MeasurePose() const;
  // The world distance of one point to its place in the captured pose (see PoseGap::absolute).
  float CaptureDistance(const character::AttachPoint& point) const;

  const char* KindName() const override { return "LevelHelper"; }
  static void Describe(engine::data::Kind<LevelHelper>& k);

 private:
  void OnStart(const framework::OnStartLevel& signal);
  void OnFinish(const framework::FinishSignal& signal);
  engine::Task CheckPositionCor();
  // The pose measure behind both the win check and MeasurePose, into a kept list of points.
  PoseGap Measure(std::vector<character::AttachPoint*>& points) const;
  const CharacterPosition& TargetPose() const;
  void Win(const CharacterPosition& pose);

  std::vector<engine::Ref<character::IKHandler>> _characters;
  engine::Ref<character::CameraFocusPoint> _cameraFocusPoint;
  bool _isFinished = false;
  bool _isLost = false;
  int _totalPoints = 0;
  // Kept between checks so a check asks nothing of the heap.
  std::vector<character::AttachPoint*> _points;
};

}  // namespace game::level
