/*
 * Turns local bone poses and weighted limb targets into new local rotations. Local poses are the
 * state that gets edited, while world poses are a cache composed from them, so each stage depends
 * on that cache having been refreshed after the previous edit. Solve fixes one goal per limb,
 * leans the body bones toward the arm goals with a refresh after each turn, then bends each limb
 * as a triangle and refreshes once more. Bend hints come from Calibrate, which stores them in a
 * body bone's space so that later solves can carry them along with the body.
 */
#include "engine/ik/FullBodySolver.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace engine::ik {
namespace {

constexpr float kTiny = 1e-6f;
constexpr glm::quat kIdentity{1.0f, 0.0f, 0.0f, 0.0f};

bool IsFinite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Any unit vector at right angles to the unit vector `v`.
glm::vec3 AnyPerpendicular(const glm::vec3& v) {
  // The cross product vanishes for parallel vectors, so a `v` lying close to the x axis is crossed
  // with y instead.
  glm::vec3 other = std::abs(v.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
  return glm::normalize(glm::cross(v, other));
}

// The shortest rotation taking direction `from` to direction `to`; identity when either is
// (nearly) zero.
glm::quat FromTo(const glm::vec3& from, const glm::vec3& to) {
  float lf = glm::length(from);
  float lt = glm::length(to);
  if (lf < kTiny || lt < kTiny) return kIdentity;
  glm::vec3 u = from / lf;
  glm::vec3 v = to / lt;
  float c = glm::dot(u, v);
  if (c > 1.0f - 1e-7f) return kIdentity;
  // For opposite directions both 1 + c and the cross product approach zero, leaving nothing to
  // normalize. A half turn about a perpendicular axis, with w = 0, takes their place.
  if (c < -1.0f + 1e-6f) {
    glm::vec3 axis = AnyPerpendicular(u);
    return glm::quat(0.0f, axis.x, axis.y, axis.z);
  }
  glm::vec3 axis = glm::cross(u, v);
  // Normalizing (1 + cos, cross) halves the angle without trigonometry. At 90 degrees it is (1,
  // unit axis), which gives w = 0.707 = cos 45.
  return glm::normalize(glm::quat(1.0f + c, axis.x, axis.y, axis.z));
}

// Rotation as axis × angle (radians), taking the short way round.
glm::vec3 ToRotationVector(glm::quat q) {
  // q and -q are the same rotation; the one with w >= 0 has an angle of at most 180 degrees.
  if (q.w < 0.0f) q = -q;
  glm::vec3 xyz(q.x, q.y, q.z);
  float s = glm::length(xyz);
  if (s < kTiny) return glm::vec3(0.0f);
  float angle = 2.0f * std::atan2(s, q.w);
  return xyz * (angle / s);
}

glm::quat FromRotationVector(const glm::vec3& v) {
  float angle = glm::length(v);
  if (angle < kTiny) return kIdentity;
  glm::vec3 axis = v / angle;
  float s = std::sin(0.5f * angle);
  return glm::quat(std::cos(0.5f * angle), axis.x * s, axis.y * s, axis.z * s);
}

// `rotation` moved back toward `start` until the turn between them is at most `maxAngle`.
glm::quat LimitTurn(const glm::quat& start, const glm::quat& rotation, float maxAngle) {
  // The turn is measured in the space of `start`, so the shortened turn is multiplied on the
  // right. With a limit of 20 degrees, a 50 degree turn is scaled by 0.4 about the same axis.
  glm::vec3 turn = ToRotationVector(glm::inverse(start) * rotation);
  float angle = glm::length(turn);
  if (angle <= maxAngle) return rotation;
  return start * FromRotationVector(turn * (maxAngle / angle));
}

// The part of `v` at right angles to the unit vector `axis`.
glm::vec3 Reject(const glm::vec3& v, const glm::vec3& axis) { return v - axis * glm::dot(v, axis); }

// Unit direction and length of `v`, safe for vectors whose squared length overflows.
glm::vec3 DirectionOf(const glm::vec3& v, float& length) {
  // Dividing by the largest component first keeps the squares in range: 1e30 squared would
  // overflow a float, but the scaled vector is at most sqrt(3) long.
  float scale = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
  if (!(scale > 0.0f)) {
    length = 0.0f;
    return glm::vec3(0.0f);
  }
  glm::vec3 scaled = v / scale;
  float scaledLength = glm::length(scaled);
  length = scale * scaledLength;  // may be +inf for a target beyond float range; callers clamp
  return scaled / scaledLength;
}

glm::vec3 NormalizedOr(const glm::vec3& v, const glm::vec3& fallback) {
  float l = glm::length(v);
  return l > kTiny ? v / l : fallback;
}

}  // namespace

FullBodySolver::FullBodySolver(const FullBodySolverSettings& settings) : _settings(settings) {
  _startRotation.fill(kIdentity);
}

void FullBodySolver::SetSettings(const FullBodySolverSettings& settings) {
  _settings = settings;
  // The hints were built from the old settings. The next Solve rebuilds them from whatever local
  // poses it holds then, so those should be the rest pose.
  _calibrated = false;
}

void FullBodySolver::SetLocalPose(HumanoidBone bone, const BonePose& localPose) {
  _local[Index(bone)] = localPose;
  _present[Index(bone)] = true;
}

void FullBodySolver::RemoveBone(HumanoidBone bone) {
  _local[Index(bone)] = BonePose{};
  _present[Index(bone)] = false;
}

void FullBodySolver::SetWeight(Limb limb, float weight) {
  // A NaN would pass through clamp, so any non-finite weight, infinity included, switches the limb
  // off.
  _effectors[Index(limb)].Weight = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}

void FullBodySolver::UpdateWorldPoses() { UpdateWorldPoses(0, kHumanoidBoneCount); }

// Works only because parents come before their children in bone order. A parent outside the range
// is read from the cache and must already be current.
void FullBodySolver::UpdateWorldPoses(int first, int end) {
  for (int i = first; i < end; ++i) {
    HumanoidBone parent = HumanoidBoneParent(static_cast<HumanoidBone>(i));
    const BonePose& parentPose = parent == HumanoidBone::Count ? _root : _world[Index(parent)];
    _world[i] = Compose(parentPose, _local[i]);
  }
}

float FullBodySolver::Reach(Limb limb) const {
  LimbBones bones = BonesOf(limb);
  return glm::length(_local[Index(bones.Lower)].Position) + glm::length(_local[Index(bones.End)].Position);
}

bool FullBodySolver::LimbReady(Limb limb) const {
  LimbBones bones = BonesOf(limb);
  return HasBone(bones.Upper) && HasBone(bones.Lower) && HasBone(bones.End);
}

// Calibrate stores the arm hints in this bone's space and SolveLimb reads them back through it, so
// both must get the same bone. After adding or removing the chest or spine, calibrate again.
HumanoidBone FullBodySolver::ArmFrameBone() const {
  if (HasBone(HumanoidBone::Chest)) return HumanoidBone::Chest;
  if (HasBone(HumanoidBone::Spine)) return HumanoidBone::Spine;
  return HumanoidBone::Hips;
}

void FullBodySolver::Calibrate() {
  UpdateWorldPoses();
  const glm::quat& rootRotation = _root.Rotation;
  glm::vec3 forward = NormalizedOr(rootRotation * _settings.Forward, rootRotation * glm::vec3(0, 0, 1));
  // Up loses its part along forward so that the three axes are perpendicular even when the
  // settings are not.
  glm::vec3 up = NormalizedOr(Reject(rootRotation * _settings.Up, forward), AnyPerpendicular(forward));
  glm::vec3 left = glm::cross(forward, up);  // +z forward, +y up: left is -x
  const glm::vec3& hips = _world[Index(HumanoidBone::Hips)].Position;

  for (int l = 0; l < kLimbCount; ++l) {
    Limb limb = static_cast<Limb>(l);
    LimbBones bones = BonesOf(limb);
    glm::vec3 sideFallback = IsLeft(limb) ? left : -left;
    // Outward is read from where the limb hangs, so the rig's handedness does not matter.
    glm::vec3 side = _world[Index(bones.Upper)].Position - hips;
    // Removing the forward and up parts leaves the purely sideways offset. The assumed side serves
    // when the limb root sits directly above, below or in line with the hips.
    glm::vec3 outward = NormalizedOr(Reject(Reject(side, forward), up), sideFallback);
    const glm::vec3& bend = IsArm(limb) ? _settings.ElbowBend : _settings.KneeBend;
    glm::vec3 hint = forward * bend.x + up * bend.y + outward * bend.z;
    // Stands in when the main hint runs along the goal line. A leg raised straight forward is
    // parallel to the default knee hint, so its knee goes up instead.
    glm::vec3 fallback = IsArm(limb) ? outward : up;
    hint = NormalizedOr(hint, fallback);
    HumanoidBone frame = IsArm(limb) ? ArmFrameBone() : HumanoidBone::Hips;
    glm::quat toFrame = glm::inverse(_world[Index(frame)].Rotation);
    _bendHint[l] = toFrame * hint;
    _fallbackHint[l] = toFrame * fallback;
  }
  _calibrated = true;
}

// Writes the local rotation only. The parent's world rotation must be current, and the bone's own
// world pose stays old until the next refresh.
void FullBodySolver::SetWorldRotation(HumanoidBone bone, const glm::quat& worldRotation) {
  HumanoidBone parent = HumanoidBoneParent(bone);
  const glm::quat& parentRotation = parent == HumanoidBone::Count ? _root.Rotation : _world[Index(parent)].Rotation;
  _local[Index(bone)].Rotation = glm::normalize(glm::inverse(parentRotation) * worldRotation);
}

void FullBodySolver::LeanBone(HumanoidBone bone, float share, float maxAngle, int onlyArm) {
  if (!HasBone(bone) || share <= 0.0f || maxAngle <= 0.0f) return;
  const glm::vec3& pivot = _world[Index(bone)].Position;
  glm::vec3 sum(0.0f);
  int count = 0;
  for (int l = 0; l < 2; ++l) {
    if (!_active[l] || (onlyArm >= 0 && onlyArm != l)) continue;
    const glm::vec3& root = _world[Index(BonesOf(static_cast<Limb>(l)).Upper)].Position;
    float distance = 0.0f;
    glm::vec3 direction = DirectionOf(_goal[l] - root, distance);
    float reach = Reach(static_cast<Limb>(l));
    // With a reach of 0.6, a start of 1 and a goal 0.8 away, the excess is 0.2, so the arm's root
    // is asked to move 0.2 toward the goal.
    float excess = distance - reach * _settings.SpineReachStart;
    if (excess <= 1e-4f * reach) continue;  // rounding on an arm held straight is no pull
    // Past a few reaches only the direction matters; the cap keeps far goals finite.
    glm::vec3 wanted = root + direction * std::min(excess, 100.0f * reach);
    // Rotation vectors can be added, so pulls of +10 and -10 degrees about one axis cancel.
    sum += ToRotationVector(FromTo(root - pivot, wanted - pivot));
    ++count;
  }
  if (count == 0) return;
  // The divisor counts only arms that pull, so an idle arm does not weaken the lean. One arm
  // asking for 10 degrees at a share of 0.3 turns the bone by 3.
  glm::quat turn = FromRotationVector(sum * (std::min(share, 1.0f) / static_cast<float>(count)));
  SetWorldRotation(bone, turn * _world[Index(bone)].Rotation);
  // Measured from the pose at the start of the solve, not from the last iteration, so repeated
  // leans cannot add up past the limit.
  _local[Index(bone)].Rotation =
      LimitTurn(_startRotation[Index(bone)], _local[Index(bone)].Rotation, glm::radians(maxAngle));
  // Everything a body bone carries lies between it and the right hand in bone order.
  UpdateWorldPoses(Index(bone), Index(HumanoidBone::RightHand) + 1);
}

void FullBodySolver::SolveLimb(Limb limb) {
  int l = Index(limb);
  if (!_active[l]) return;
  LimbBones bones = BonesOf(limb);
  const BonePose& upper = _world[Index(bones.Upper)];
  const BonePose& lower = _world[Index(bones.Lower)];
  const BonePose& end = _world[Index(bones.End)];
  glm::vec3 a = upper.Position;
  float upperLength = glm::distance(a, lower.Position);
  float lowerLength = glm::distance(lower.Position, end.Position);
  if (upperLength < kTiny || lowerLength < kTiny) return;

  HumanoidBone frame = IsArm(limb) ? ArmFrameBone() : HumanoidBone::Hips;
  const glm::quat& frameRotation = _world[Index(frame)].Rotation;
  glm::vec3 hint = frameRotation * _bendHint[l];
  glm::vec3 fallbackHint = frameRotation * _fallbackHint[l];

  float distance = 0.0f;
  glm::vec3 direction = DirectionOf(_goal[l] - a, distance);
  if (distance <= kTiny * (upperLength + lowerLength)) {
    // Goal on the limb's root: keep the direction the limb points in now.
    direction = NormalizedOr(end.Position - a, NormalizedOr(-hint, AnyPerpendicular(hint)));
  }
  float reach = upperLength + lowerLength;
  // A chain cannot fold shorter than the difference of its bones: lengths 0.3 and 0.25 span 0.05
  // to 0.55. For equal bones the small floor keeps the division by d below away from zero.
  float shortest = std::max(std::abs(upperLength - lowerLength), 1e-3f * reach);
  float d = std::clamp(distance, shortest, reach);

  // Law of cosines: angle at the limb root between the goal line and the upper bone.
  float cosRoot = (upperLength * upperLength + d * d - lowerLength * lowerLength) / (2.0f * upperLength * d);
  cosRoot = std::clamp(cosRoot, -1.0f, 1.0f);
  // Bones of 0.3 and 0.25 with d = 0.4 give cos 0.781 and sin 0.624, placing the joint 0.234 along
  // the goal line and 0.187 to the bend side.
  float sinRoot = std::sqrt(std::max(0.0f, 1.0f - cosRoot * cosRoot));

  glm::vec3 bendSide = Reject(hint, direction);
  if (glm::length(bendSide) < 1e-3f) bendSide = Reject(fallbackHint, direction);
  bendSide = NormalizedOr(bendSide, AnyPerpendicular(direction));

  glm::vec3 joint = a + direction * (cosRoot * upperLength) + bendSide * (sinRoot * upperLength);
  glm::vec3 endGoal = a + direction * d;

  glm::quat upperTurn = FromTo(lower.Position - a, joint - a);
  // The upper bone's turn carries the lower bone with it, so the lower turn is measured from where
  // the end lands after that, not from its old position.
  glm::vec3 endAfterUpper = a + upperTurn * (end.Position - a);
  glm::quat lowerTurn = FromTo(endAfterUpper - joint, endGoal - joint);

  glm::quat newUpper = glm::normalize(upperTurn * upper.Rotation);
  glm::quat newLower = glm::normalize(lowerTurn * upperTurn * lower.Rotation);
  SetWorldRotation(bones.Upper, newUpper);
  // The cached world rotation of the upper bone is still the old one here, so the new one is used
  // directly; SetWorldRotation would give a wrong local rotation.
  _local[Index(bones.Lower)].Rotation = glm::normalize(glm::inverse(newUpper) * newLower);
}

void FullBodySolver::Solve() {
  if (!_calibrated) Calibrate();
  UpdateWorldPoses();
  // Must be taken before any lean, since LeanBone measures its angle limits from these rotations.
  for (int i = 0; i < kHumanoidBoneCount; ++i) _startRotation[i] = _local[i].Rotation;

  for (int l = 0; l < kLimbCount; ++l) {
    const LimbEffector& effector = _effectors[l];
    Limb limb = static_cast<Limb>(l);
    _active[l] = effector.Weight > 0.0f && IsFinite(effector.Target) && LimbReady(limb);
    if (!_active[l]) continue;
    const glm::vec3& endNow = _world[Index(BonesOf(limb).End)].Position;
    // Blended once, before the body moves, so the goal stays put while the lean shifts the limb
    // end. An end at x = 1 with a target at x = 3 and weight 0.25 aims for 1.5.
    _goal[l] = endNow + (effector.Target - endNow) * effector.Weight;
    if (!IsFinite(_goal[l])) _active[l] = false;  // a target so far that the blend overflows
  }

  if (_active[Index(Limb::LeftArm)] || _active[Index(Limb::RightArm)]) {
    for (int it = 0; it < _settings.BodyIterations; ++it) {
      // Runs from the spine outward; each call refreshes the world poses, so the next bone sees
      // only the distance still to be covered.
      LeanBone(HumanoidBone::Spine, _settings.SpineShare, _settings.SpineMaxAngle, -1);
      LeanBone(HumanoidBone::Chest, _settings.ChestShare, _settings.ChestMaxAngle, -1);
      LeanBone(HumanoidBone::LeftShoulder, _settings.ShoulderShare, _settings.ShoulderMaxAngle,
               Index(Limb::LeftArm));
      LeanBone(HumanoidBone::RightShoulder, _settings.ShoulderShare, _settings.ShoulderMaxAngle,
               Index(Limb::RightArm));
    }
  }

  // Limbs share no bones, so each solves from the same world pass.
  for (int l = 0; l < kLimbCount; ++l) SolveLimb(static_cast<Limb>(l));
  // SolveLimb changed only local rotations, so this brings the world poses that callers read up to
  // date.
  UpdateWorldPoses();
}

}  // namespace engine::ik
