#pragma once
// Full-body IK for a humanoid character: four limb ends (hands and feet) pulled toward
// world-space targets by bending the spine, chest, shoulders, arms and legs.
//
// Method
//   One Solve() runs two passes over a fixed 19-bone skeleton (HumanoidBone.h):
//   1. Body pass (a few iterations). An arm whose goal lies beyond `SpineReachStart` of its
//      reach leans the body: Spine, Chest and the arm's Shoulder each turn, CCD style, by a
//      share of the rotation that would carry the upper arm's root toward the goal. Both arms
//      are averaged, so two arms pulling apart cancel out. Each of these bones stays within
//      its angle limit of the pose it had when the solve began.
//   2. Limb pass. Each limb is a two-bone chain solved analytically (law of cosines): the
//      end lands on the goal if the goal is within reach; otherwise the chain lies straight
//      along the line to the goal. The elbow or knee goes to the side of a bend hint: elbows
//      back and down, knees forward, measured in the character's frame (see Calibrate).
//   Only rotations change; bone lengths (local positions) are never touched and the hips
//   stay where the root puts them.
//
// Why this method
//   The game drags one limb at a time along a rope while the others hold their points, and
//   the pose must settle in the same frame with no jitter. The analytic limb solve is exact
//   and has no iteration state, so a limb is where it should be every frame and cannot
//   drift or oscillate; the bend hint makes the choice of elbow/knee side stable (a pure
//   CCD or FABRIK chain can flip an elbow between frames). The body pass only has to give
//   "a bit" of lean for reach, which a few damped CCD steps over three short bones do well
//   and cheaply. The whole solve is a fixed amount of arithmetic with no allocation.
//
// Invariants
//   - A solve starts from the local poses it is given and produces local poses; it never
//     reads results of an earlier solve (the caller restores the pose it wants solved from).
//   - Results are finite for any finite targets: degenerate cases (a goal on the limb's
//     root, a goal along the bend hint, zero-length bones) fall back to fixed directions.
//     Non-finite targets are ignored for that limb.
//   - A bone that is not present is treated as an identity pose and is never rotated; a limb
//     missing one of its three bones is left alone.
//   - Weight 0 leaves a limb (and the lean it would cause) untouched; weight w aims at the
//     point w of the way from the limb end's starting position to the target.

#include <array>

#include "engine/ik/BonePose.h"
#include "engine/ik/HumanoidBone.h"

namespace engine::ik {

struct FullBodySolverSettings {
  // The character's facing and up, in the space of the skeleton root.
  glm::vec3 Forward{0.0f, 0.0f, 1.0f};
  glm::vec3 Up{0.0f, 1.0f, 0.0f};
  // Where elbows and knees bend to, as (forward, up, outward) amounts in the character frame.
  glm::vec3 ElbowBend{-1.0f, -1.0f, 0.25f};
  glm::vec3 KneeBend{1.0f, 0.0f, 0.0f};
  // Body pass: iterations, the fraction of an arm's reach beyond which the body leans (at 1 a
  // character whose effectors sit on its hands keeps its rest pose), each bone's share of the
  // lean per iteration and its angle limit in degrees.
  int BodyIterations = 3;
  float SpineReachStart = 1.0f;
  float SpineShare = 0.3f;
  float ChestShare = 0.3f;
  float ShoulderShare = 0.5f;
  float SpineMaxAngle = 20.0f;
  float ChestMaxAngle = 20.0f;
  float ShoulderMaxAngle = 15.0f;
};

// A limb effector: where the limb end should go and how strongly (0..1).
struct LimbEffector {
  glm::vec3 Target{0.0f};
  float Weight = 0.0f;
};

class FullBodySolver {
 public:
  explicit FullBodySolver(const FullBodySolverSettings& settings = {});

  const FullBodySolverSettings& Settings() const { return _settings; }
  // Changing settings recalibrates the bend frame at the next solve.
  void SetSettings(const FullBodySolverSettings& settings);

  // World pose of the skeleton root (the hips' parent).
  void SetRootPose(const BonePose& worldPose) { _root = worldPose; }
  const BonePose& RootPose() const { return _root; }

  // A bone's pose relative to its parent bone (the root for the hips); marks it present.
  void SetLocalPose(HumanoidBone bone, const BonePose& localPose);
  // Marks a bone absent: it counts as an identity pose and is never rotated.
  void RemoveBone(HumanoidBone bone);
  bool HasBone(HumanoidBone bone) const { return _present[Index(bone)]; }
  const BonePose& LocalPose(HumanoidBone bone) const { return _local[Index(bone)]; }
  // World poses as of the last Solve() or UpdateWorldPoses().
  const BonePose& WorldPose(HumanoidBone bone) const { return _world[Index(bone)]; }
  void UpdateWorldPoses();

  // Takes the character frame (Forward, Up and each limb's outward side) from the current
  // pose and fixes the bend hints to the hips (legs) and chest (arms), so the hints follow
  // the body when it is animated or leans. Call it with the character in its rest pose;
  // Solve() calls it itself if it has never run.
  void Calibrate();
  bool IsCalibrated() const { return _calibrated; }

  void SetTarget(Limb limb, const glm::vec3& worldPosition) { _effectors[Index(limb)].Target = worldPosition; }
  // Clamped to 0..1.
  void SetWeight(Limb limb, float weight);
  const LimbEffector& Effector(Limb limb) const { return _effectors[Index(limb)]; }

  // Length of the limb's upper plus lower bone: how far its end can be from its root.
  float Reach(Limb limb) const;

  // Bends the skeleton toward the effector targets; updates local and world poses.
  void Solve();

 private:
  static int Index(HumanoidBone bone) { return static_cast<int>(bone); }
  static int Index(Limb limb) { return static_cast<int>(limb); }

  // Forward pass over bones [first, end) in list order.
  void UpdateWorldPoses(int first, int end);
  bool LimbReady(Limb limb) const;
  HumanoidBone ArmFrameBone() const;
  // Turns one body bone toward the arms' goals by `share`, within `maxAngle` degrees of the
  // pose the solve started from. `onlyArm` restricts it to one arm (shoulders).
  void LeanBone(HumanoidBone bone, float share, float maxAngle, int onlyArm);
  void SolveLimb(Limb limb);
  void SetWorldRotation(HumanoidBone bone, const glm::quat& worldRotation);

  FullBodySolverSettings _settings;
  BonePose _root;
  std::array<BonePose, kHumanoidBoneCount> _local{};
  std::array<BonePose, kHumanoidBoneCount> _world{};
  std::array<glm::quat, kHumanoidBoneCount> _startRotation{};
  std::array<bool, kHumanoidBoneCount> _present{};
  std::array<LimbEffector, kLimbCount> _effectors{};
  // Per solve: the point each limb end aims for, and whether it aims at all.
  std::array<glm::vec3, kLimbCount> _goal{};
  std::array<bool, kLimbCount> _active{};
  // Bend hints, in the space of the limb's frame bone (chest for arms, hips for legs).
  std::array<glm::vec3, kLimbCount> _bendHint{};
  std::array<glm::vec3, kLimbCount> _fallbackHint{};
  bool _calibrated = false;
};

}  // namespace engine::ik
