/*
 * Polls the scene's characters against the level's target pose and fires the winning finish signal
 * when they fit. The start signal launches a task that calls CheckPosition at an interval, and
 * Measure supplies the numbers both for that check and for MeasurePose. _isFinished and _isLost
 * are shared by the loop and the check, so setting either ends the polling. _totalPoints has to be
 * counted in OnSyncAfterStart before the first check, because a win means that the matched count
 * equals it.
 */
#include "game/level/LevelHelper.h"

#include <glm/geometric.hpp>

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "game/character/AttachPoint.h"
#include "game/character/CameraFocusPoint.h"
#include "game/character/IKHandler.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/framework/WaitSystem.h"
#include "game/gameplay/Configs.h"
#include "game/level/CharacterPosition.h"

namespace game::level {

using character::AttachPoint;
using character::BodyPart;
using character::IKHandler;

void LevelHelper::Describe(engine::data::Kind<LevelHelper>& k) {
  framework::Injection(k)
      .Find("_characters", &LevelHelper::_characters)
      .Find("_cameraFocusPoint", &LevelHelper::_cameraFocusPoint);
}

void LevelHelper::OnSyncStart() {
  SignalBus->Sub<&LevelHelper::OnStart>(this);
  SignalBus->Sub<&LevelHelper::OnFinish>(this);
}

void LevelHelper::OnSyncAfterStart() {
  _totalPoints = 0;
  for (const auto& c : _characters)
    if (c) _totalPoints += static_cast<int>(c->AttachPoints().size());
}

void LevelHelper::OnStart(const framework::OnStartLevel&) {
  if (!_isLost) StartTask(CheckPositionCor());
}

// The signal that Win fires carries IsWin true, so it does not mark the level lost here; a loss
// that arrives after the win is ignored through _isFinished.
void LevelHelper::OnFinish(const framework::FinishSignal& signal) {
  if (!signal.IsWin && !_isFinished) _isLost = true;
}

engine::Task LevelHelper::CheckPositionCor() {
  // Read once when the task starts, so a later change of the setting does not reach a running
  // loop.
  const float delay = gameplay::GeneralOf(*this).CheckPositionDelay;
  while (!_isFinished && !_isLost) {
    CheckPosition();
    co_await engine::WaitSeconds(delay);
  }
}

const CharacterPosition& LevelHelper::TargetPose() const {
  const gameplay::SystemConfigs* configs = SystemConfigs.Get();
  if (!configs || !configs->CharacterPosition)
    throw engine::Error("LevelHelper on \"" + GetSceneObject().Path() +
                        "\": the level's SystemConfigs has no CharacterPosition (target pose)");
  return *configs->CharacterPosition;
}

namespace {

// Returns the first RightLeg point in the list. Its world position is the origin for the
// character's other points, so there is nothing to fall back on and a missing one throws.
AttachPoint* Anchor(const IKHandler& c, const std::vector<AttachPoint*>& points) {
  for (AttachPoint* p : points)
    if (p->Type == BodyPart::RightLeg) return p;
  throw engine::Error("character \"" + c.GetSceneObject().Path() + "\" has no RightLeg attach point to measure its pose from");
}

// Takes the first entry of the wanted type; a second entry for the same limb would never be read.
const AttachmentPointData& Target(const IKHandler& c, const CharacterPoints& data, BodyPart type) {
  for (const AttachmentPointData& t : data.PointsData)
    if (t.Type == type) return t;
  throw engine::Error("the target pose of character \"" + c.GetSceneObject().Path() + "\" has no " +
                      character::BodyPartName(type) + " entry");
}

}  // namespace

void LevelHelper::CheckPosition() {
  if (_isFinished || _isLost) return;
  // With two characters of five points each, 9 matches are not enough and 10 win. The total dates
  // from start-up, so a character with points that has gone since leaves the count short.
  if (Measure(_points).matched != _totalPoints) return;
  Win(TargetPose());
}

LevelHelper::PoseGap LevelHelper::MeasurePose() const {
  // A local list lets this const call work without touching _points, which belongs to the periodic
  // check.
  std::vector<AttachPoint*> points;
  return Measure(points);
}

LevelHelper::PoseGap LevelHelper::Measure(std::vector<AttachPoint*>& points) const {
  const CharacterPosition& pose = TargetPose();
  const float tolerance = gameplay::GeneralOf(*this).MaxWinPointAttachDistance;
  PoseGap gap;
  for (const auto& ref : _characters) {
    IKHandler* c = ref.Get();
    if (!c) continue;
    // One list serves all characters in turn, so this relies on the call replacing its contents;
    // leftovers would be measured against the wrong character's pose.
    c->AttachPoints(points);
    const glm::vec3 a = Anchor(*c, points)->Position();
    const CharacterPoints& data = pose.GetCharacterPointsData(c->CharacterId);
    for (AttachPoint* p : points) {
      const glm::vec3 target = Target(*c, data, p->Type).Position;
      // With the anchor at (2, 0, 0), a point at (2, 1.5, 0) has the offset (0, 1.5, 0); against a
      // target of (0, 1.4, 0) that gives a distance of 0.1. The anchor's own offset is zero, so
      // its target entry must itself lie near zero.
      const float d = glm::distance(p->Position() - a, target);
      gap.absolute += glm::distance(p->Position(), data.RightLegPosition + target);
      gap.total += d;
      gap.worst = std::max(gap.worst, d);
      // The comparison is strict: a point exactly at the tolerance does not match.
      gap.matched += d < tolerance ? 1 : 0;
      ++gap.points;
    }
  }
  return gap;
}

float LevelHelper::CaptureDistance(const AttachPoint& point) const {
  IKHandler* c = point.Character.Get();
  // A point without a character has no pose data to compare with and yields 0.
  if (!c) return 0.0f;
  const CharacterPoints& data = TargetPose().GetCharacterPointsData(c->CharacterId);
  return glm::distance(point.Position(), data.RightLegPosition + Target(*c, data, point.Type).Position);
}

void LevelHelper::Win(const CharacterPosition& pose) {
  // Counts the entries of the list, including empty references that the loop below skips.
  const bool multiple = _characters.size() > 1;
  character::CameraFocusPoint* focus = _cameraFocusPoint.Get();
  if (multiple && !focus)
    engine::Log::Warning("LevelHelper on \"" + GetSceneObject().Path() +
                         "\": several characters and no CameraFocusPoint in the level, so they do not turn after the win");

  for (const auto& ref : _characters) {
    IKHandler* c = ref.Get();
    if (!c) continue;
    const CharacterPoints& data = pose.GetCharacterPointsData(c->CharacterId);
    std::vector<AttachmentPointData> points;
    points.reserve(data.PointsData.size());
    // Pose entries are stored relative to the captured right leg. With that leg at (1, 0, 0), an
    // entry of (0, 2, 0) becomes the world position (1, 2, 0).
    for (const AttachmentPointData& e : data.PointsData) points.push_back({e.Type, data.RightLegPosition + e.Position});
    c->SetFinalPosition(std::move(points), multiple);
    if (multiple && focus) c->GetTransform().SetParent(&focus->GetTransform(), true);
  }
  if (multiple && focus && WaitSystem) {
    WaitSystem->WaitRoutine(gameplay::GeneralOf(*this).FinalPositionSetTime,
                            framework::Callback::Bind<&character::CameraFocusPoint::StartRotate>(focus));
  }
  SignalBus->Fire(framework::FinishSignal{true, kWinPoints, true});
  _isFinished = true;
}

}  // namespace game::level
