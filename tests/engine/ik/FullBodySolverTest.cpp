/*
 * Poses the stock humanoid, gives its limbs world-space targets, solves, and checks where the
 * bones end up. The fixture writes the root and local poses and derives the world poses; a test
 * then reads those to place a target, aims a limb, calls Solve and reads the world or local poses
 * back. Targets have to be computed before Solve, because a solve can lean the body and move the
 * joints they are measured from. The fixture's tests run once for each root in kRoots, with
 * offsets turned into world space by Dir, so nothing may depend on world axes.
 */
#include "engine/ik/FullBodySolver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace engine::ik {
namespace {

using B = HumanoidBone;

// The character frame of the stock humanoid: it faces +z, its left is -x.
const glm::vec3 kForward(0, 0, 1);
const glm::vec3 kUp(0, 1, 0);
const glm::vec3 kLeft(-1, 0, 0);

// The name becomes the suffix of the generated test names, so it must be unique and hold only
// letters, digits or underscores, as gtest requires.
struct RootCase {
  const char* name;
  BonePose root;
};

// The same character standing at the origin and turned and moved somewhere else: every
// expectation is stated in the character's frame, so both must pass alike.
const RootCase kRoots[] = {
    {"AtOrigin", {}},
    {"TurnedAndMoved",
     {glm::vec3(3.0f, -1.0f, 7.5f), glm::angleAxis(glm::radians(130.0f), glm::normalize(glm::vec3(0.2f, 1, 0)))}},
};

// A stock bone with no turn of its own (a braced `{}` would give glm's all-zero quaternion).
BonePose Stock(const glm::vec3& offset) { return {offset, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)}; }

class FullBodySolverTest : public ::testing::TestWithParam<RootCase> {
 protected:
  // Loops also call this by hand to put the stock pose back between solves. It makes no call that
  // clears targets or weights, so a limb aimed earlier stays aimed at its old world-space point.
  // SolvesFromTheGivenPoseNotTheLastResult relies on that when it solves again without a new Aim.
  void SetUp() override {
    _root = GetParam().root;
    _solver.SetRootPose(_root);
    for (int i = 0; i < kHumanoidBoneCount; ++i) {
      _solver.SetLocalPose(static_cast<B>(i), Stock(DefaultBoneOffset(static_cast<B>(i))));
    }
    // Pos reads world poses, so they must be derived from the new local ones before a test places
    // a target with it.
    _solver.UpdateWorldPoses();
  }

  // Character-frame direction to world.
  glm::vec3 Dir(const glm::vec3& v) const { return _root.Rotation * v; }
  glm::vec3 Pos(B bone) const { return _solver.WorldPose(bone).Position; }

  // The target is a world-space point, so callers add Dir(offset) to a Pos. Weight 1 asks for the
  // full reach, and weight 0 must leave the pose untouched.
  void Aim(Limb limb, const glm::vec3& target, float weight = 1.0f) {
    _solver.SetTarget(limb, target);
    _solver.SetWeight(limb, weight);
  }

  // Every bone finite, rotations unit length and bone lengths as authored.
  void ExpectSound() const {
    for (int i = 0; i < kHumanoidBoneCount; ++i) {
      B bone = static_cast<B>(i);
      const BonePose& world = _solver.WorldPose(bone);
      std::string name(HumanoidBoneName(bone));
      // An ASSERT in a helper returns from the helper only: the remaining bones are skipped, but
      // the calling test goes on.
      for (int k = 0; k < 3; ++k) ASSERT_TRUE(std::isfinite(world.Position[k])) << name;
      for (int k = 0; k < 4; ++k) ASSERT_TRUE(std::isfinite(world.Rotation[k])) << name;
      EXPECT_NEAR(glm::length(world.Rotation), 1.0f, 1e-4f) << name;
      B parent = HumanoidBoneParent(bone);
      // B::Count stands for "no parent", so the top bone has no length to check. The length test
      // holds only while bones keep their stock offsets. It would not fit
      // MissingBodyBonesStillLetLimbsReach, which gives an upper arm a longer offset.
      if (parent != B::Count) {
        EXPECT_NEAR(glm::distance(Pos(parent), world.Position), glm::length(DefaultBoneOffset(bone)), 1e-4f)
            << name;
      }
    }
  }

  BonePose _root;
  FullBodySolver _solver;
};

struct ReachCase {
  Limb limb;
  glm::vec3 offset;  // from the limb's upper bone, in the character frame
};

TEST_P(FullBodySolverTest, ReachableTargetIsReachedByEachLimb) {
  const ReachCase cases[] = {
      {Limb::LeftArm, {0.1f, -0.3f, 0.25f}},   {Limb::LeftArm, {0.0f, 0.35f, 0.1f}},
      {Limb::RightArm, {-0.2f, 0.1f, 0.3f}},   {Limb::RightArm, {0.0f, -0.45f, -0.1f}},
      {Limb::LeftLeg, {0.05f, -0.6f, 0.2f}},   {Limb::LeftLeg, {0.0f, -0.3f, 0.45f}},
      {Limb::RightLeg, {-0.1f, -0.7f, -0.2f}}, {Limb::RightLeg, {0.0f, -0.8f, 0.0f}},
  };
  for (const ReachCase& c : cases) {
    SetUp();
    // The target is fixed in the world from the stock pose. If the body then leans and carries the
    // upper bone along, the limb must still end on this same point.
    glm::vec3 target = Pos(BonesOf(c.limb).Upper) + Dir(c.offset);
    Aim(c.limb, target);
    _solver.Solve();
    EXPECT_LT(glm::distance(Pos(BonesOf(c.limb).End), target), 1e-4f)
        << LimbName(c.limb) << " toward " << c.offset.x << "," << c.offset.y << "," << c.offset.z;
    ExpectSound();
  }
}

TEST_P(FullBodySolverTest, AllFourLimbsReachTogetherAndOnlyAimedLimbsMove) {
  glm::vec3 rightFootBefore = Pos(B::RightFoot);
  // Indexed by the numeric value of Limb, so the entries must follow the enum's order: left arm,
  // right arm, left leg.
  glm::vec3 targets[3] = {
      Pos(B::LeftUpperArm) + Dir({0.2f, 0.2f, 0.3f}),
      Pos(B::RightUpperArm) + Dir({-0.1f, -0.3f, 0.2f}),
      Pos(B::LeftUpperLeg) + Dir({0.0f, -0.5f, 0.4f}),
  };
  for (int l = 0; l < 3; ++l) Aim(static_cast<Limb>(l), targets[l]);
  _solver.Solve();
  for (int l = 0; l < 3; ++l) {
    EXPECT_LT(glm::distance(Pos(BonesOf(static_cast<Limb>(l)).End), targets[l]), 1e-4f)
        << LimbName(static_cast<Limb>(l));
  }
  // The right leg has no target yet, so its foot must stay put even though both arms may lean the
  // body.
  EXPECT_LT(glm::distance(Pos(B::RightFoot), rightFootBefore), 1e-5f);

  // Now all four, the right leg too.
  glm::vec3 rightTarget = Pos(B::RightUpperLeg) + Dir({-0.1f, -0.6f, -0.3f});
  // The right leg's target was read from the solved pose. It still suits the restored one because
  // a solve does not move the hips, and so leaves the top of the leg in place.
  SetUp();
  for (int l = 0; l < 3; ++l) Aim(static_cast<Limb>(l), targets[l]);
  Aim(Limb::RightLeg, rightTarget);
  _solver.Solve();
  for (int l = 0; l < 3; ++l) EXPECT_LT(glm::distance(Pos(BonesOf(static_cast<Limb>(l)).End), targets[l]), 1e-4f);
  EXPECT_LT(glm::distance(Pos(B::RightFoot), rightTarget), 1e-4f);
}

// The angle at the joint between the upper and lower bone, 180 for a straight limb.
float JointAngle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  // Rounding can push the dot product of two unit vectors just past 1 or -1, where acos returns
  // NaN, hence the clamp. For a straight limb the two directions are opposite, the dot is -1 and
  // the angle 180. The joint must not coincide with either end, or normalize divides by zero.
  return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(a - b), glm::normalize(c - b)), -1.0f, 1.0f)));
}

TEST_P(FullBodySolverTest, UnreachableTargetLeavesLimbStraightTowardIt) {
  const ReachCase cases[] = {
      {Limb::LeftArm, {3.0f, 0.5f, 2.0f}},
      {Limb::RightArm, {0.0f, 0.0f, 4.0f}},
      {Limb::RightArm, {0.0f, 0.0f, -4.0f}},
      {Limb::LeftLeg, {0.0f, -5.0f, 0.0f}},
      {Limb::RightLeg, {-1.0f, -2.0f, 2.0f}},
      {Limb::LeftArm, {1e30f, 2e29f, -1e29f}},  // its squared distance overflows
  };
  for (const ReachCase& c : cases) {
    SetUp();
    LimbBones bones = BonesOf(c.limb);
    glm::vec3 target = Pos(bones.Upper) + Dir(c.offset);
    // Infinite for the 1e30 case, since 1e30 squared does not fit a float. The length of that
    // offset overflows the same way, so the check against 100 below steers it past the distance
    // comparisons.
    float distanceBefore = glm::distance(Pos(bones.Upper), target);
    Aim(c.limb, target);
    _solver.Solve();
    glm::vec3 a = Pos(bones.Upper);
    glm::vec3 end = Pos(bones.End);
    std::string label(LimbName(c.limb));
    EXPECT_GT(JointAngle(a, Pos(bones.Lower), end), 179.5f) << label;
    // Scaling down first keeps the squared length inside float range: 1e30 becomes 1e10, whose
    // square is 1e20. Only the direction matters, so the scale drops out.
    glm::vec3 toTarget = glm::normalize((target - a) * 1e-20f);
    glm::vec3 along = glm::normalize(end - a);
    // atan2 of cross and dot stays accurate for tiny angles. The cosine of 0.05 degrees is only
    // about 4e-7 below 1, a few float steps, so acos would be too coarse for this limit.
    float offLine = glm::degrees(std::atan2(glm::length(glm::cross(along, toTarget)), glm::dot(along, toTarget)));
    EXPECT_LT(offLine, 0.05f) << label;
    EXPECT_NEAR(glm::distance(a, end), _solver.Reach(c.limb), 1e-4f) << label;
    // An arm leans the body into the reach; the hips, and so the legs, never move.
    if (glm::length(c.offset) > 100.0f) {
      // Too far for distances to show the lean.
    } else if (IsArm(c.limb)) {
      EXPECT_LT(glm::distance(a, target), distanceBefore - 0.02f) << label;
    } else {
      EXPECT_NEAR(glm::distance(a, target), distanceBefore, 1e-4f) << label;
    }
    ExpectSound();
  }
}

TEST_P(FullBodySolverTest, ElbowsBendBackOrDownAndKneesForward) {
  // Targets close enough that the joint must bend a lot.
  const ReachCase cases[] = {
      {Limb::LeftArm, {0.0f, 0.0f, 0.3f}},  {Limb::RightArm, {0.0f, 0.0f, 0.3f}},
      {Limb::LeftArm, {0.0f, 0.3f, 0.0f}},  {Limb::RightArm, {0.0f, -0.3f, 0.0f}},
      {Limb::LeftArm, {0.3f, 0.0f, 0.0f}},  {Limb::RightArm, {-0.2f, 0.2f, 0.1f}},
      {Limb::LeftLeg, {0.0f, -0.5f, 0.0f}}, {Limb::RightLeg, {0.0f, -0.4f, 0.3f}},
      {Limb::LeftLeg, {0.0f, -0.4f, -0.3f}},
  };
  for (const ReachCase& c : cases) {
    SetUp();
    LimbBones bones = BonesOf(c.limb);
    glm::vec3 target = Pos(bones.Upper) + Dir(c.offset);
    Aim(c.limb, target);
    _solver.Solve();
    glm::vec3 a = Pos(bones.Upper);
    glm::vec3 line = glm::normalize(Pos(bones.End) - a);
    glm::vec3 joint = Pos(bones.Lower) - a;
    // Removes the part of the joint's position that lies along the line from upper bone to end,
    // leaving the sideways push of the elbow or knee. With the line along (0, 0, 1) and the joint
    // at (0, -0.2, 0.15), the bend is (0, -0.2, 0).
    glm::vec3 bend = joint - line * glm::dot(joint, line);
    std::string label = std::string(LimbName(c.limb)) + " toward " + std::to_string(c.offset.x) + "," +
                        std::to_string(c.offset.y) + "," + std::to_string(c.offset.z);
    // A nearly straight limb has no meaningful bend direction, and normalizing a zero bend below
    // would give NaN, so the test stops here.
    ASSERT_GT(glm::length(bend), 0.05f) << label;
    if (IsArm(c.limb)) {
      // Only the sign counts, so the summed vector need not be unit length. An elbow pointing
      // straight back or straight down passes, as does a mix of the two.
      EXPECT_GT(glm::dot(bend, Dir(-kForward - kUp)), 0.0f) << label;
      // The small margin allows for rounding when the elbow points straight down and its forward
      // part is about zero.
      EXPECT_LT(glm::dot(bend, Dir(kForward)), 1e-3f) << label << ": elbow must not point forward";
    } else {
      // A cosine of 0.5 means the knee points within 60 degrees of straight forward.
      EXPECT_GT(glm::dot(glm::normalize(bend), Dir(kForward)), 0.5f) << label;
    }
  }
}

// Only soundness is checked, not where the limb ends, since an infinite or NaN target has no point
// to reach.
TEST_P(FullBodySolverTest, DegenerateTargetsStayFinite) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Degenerate {
    const char* name;
    Limb limb;
    glm::vec3 target;
  };
  // These targets are read once from the stock pose. They stay valid in the loop because each case
  // restores that pose before aiming.
  const Degenerate cases[] = {
      {"on the upper arm", Limb::LeftArm, Pos(B::LeftUpperArm)},
      {"on the shoulder", Limb::RightArm, Pos(B::RightShoulder)},
      {"on the hip joint", Limb::LeftLeg, Pos(B::LeftUpperLeg)},
      {"far away", Limb::RightArm, Pos(B::RightUpperArm) + Dir({1e7f, 3e6f, -2e7f})},
      {"behind the body", Limb::LeftArm, Pos(B::Chest) - Dir(kForward) * 0.3f},
      {"behind the body, along the elbow hint", Limb::LeftArm,
       Pos(B::LeftUpperArm) + Dir(glm::normalize(-kForward - kUp + 0.25f * kLeft)) * 0.3f},
      {"straight in front of the hip", Limb::RightLeg, Pos(B::RightUpperLeg) + Dir(kForward) * 0.5f},
      {"behind the legs", Limb::RightLeg, Pos(B::RightUpperLeg) - Dir(kForward) * 2.0f},
      {"infinite", Limb::LeftArm, glm::vec3(inf, 0, 0)},
      {"not a number", Limb::LeftLeg, glm::vec3(0, nan, 0)},
      {"largest float", Limb::RightLeg, glm::vec3(std::numeric_limits<float>::max())},
  };
  for (const Degenerate& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Aim(c.limb, c.target);
    _solver.Solve();
    ExpectSound();
  }
  // All at once, twice in a row.
  SetUp();
  Aim(Limb::LeftArm, Pos(B::LeftUpperArm));
  Aim(Limb::RightArm, Pos(B::Chest) - Dir(kForward));
  Aim(Limb::LeftLeg, Pos(B::LeftUpperLeg) + Dir(kForward) * 1e6f);
  Aim(Limb::RightLeg, Pos(B::RightUpperLeg));
  _solver.Solve();
  // There is no SetUp in between, so this solve has to cope with whatever pose the first one left.
  _solver.Solve();
  ExpectSound();
}

// q and -q are the same rotation, hence the absolute value. The dot is the cosine of half the
// angle between the two, so a margin of 1e-6 accepts a difference of up to about 0.16 degrees.
bool SameRotation(const glm::quat& a, const glm::quat& b) { return std::abs(glm::dot(a, b)) > 1.0f - 1e-6f; }

TEST_P(FullBodySolverTest, WeightBlendsFromThePoseTowardTheTarget) {
  glm::vec3 handBefore = Pos(B::LeftHand);
  glm::vec3 headBefore = Pos(B::Head);
  // Weight 0 on a target far enough to make the body lean: nothing moves.
  Aim(Limb::LeftArm, Pos(B::LeftUpperArm) + Dir({0.4f, 0.3f, 0.9f}), 0.0f);
  _solver.Solve();
  EXPECT_LT(glm::distance(Pos(B::LeftHand), handBefore), 1e-6f);
  EXPECT_LT(glm::distance(Pos(B::Head), headBefore), 1e-6f);

  SetUp();
  glm::vec3 target = Pos(B::LeftUpperArm) + Dir({0.1f, -0.3f, 0.4f});
  Aim(Limb::LeftArm, target, 0.5f);
  _solver.Solve();
  // The blend is measured on the hand's position: half weight must land midway between the old
  // hand position and the target, not merely halfway through the joint rotations.
  EXPECT_LT(glm::distance(Pos(B::LeftHand), (handBefore + target) * 0.5f), 1e-4f);
}

TEST_P(FullBodySolverTest, SolvesFromTheGivenPoseNotTheLastResult) {
  glm::vec3 target = Pos(B::RightUpperArm) + Dir({-0.5f, 0.6f, 1.5f});
  Aim(Limb::RightArm, target);
  _solver.Solve();
  std::array<BonePose, kHumanoidBoneCount> first;
  for (int i = 0; i < kHumanoidBoneCount; ++i) first[i] = _solver.LocalPose(static_cast<B>(i));
  // Restore the pose and solve again: the same answer, nothing carried over from the first.
  SetUp();
  _solver.Solve();
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    EXPECT_TRUE(SameRotation(_solver.LocalPose(static_cast<B>(i)).Rotation, first[i].Rotation))
        << HumanoidBoneName(static_cast<B>(i));
  }
  // Guards against an empty comparison: had the chest never turned, the two solves would agree
  // without showing that a lean is not carried over.
  EXPECT_FALSE(SameRotation(first[static_cast<int>(B::Chest)].Rotation, glm::quat(1, 0, 0, 0)));
}

TEST_P(FullBodySolverTest, LeanStaysWithinLimits) {
  Aim(Limb::LeftArm, Pos(B::LeftUpperArm) + Dir({5.0f, 5.0f, 5.0f}));
  Aim(Limb::RightArm, Pos(B::RightUpperArm) + Dir({0.0f, -5.0f, 5.0f}));
  _solver.Solve();
  const FullBodySolverSettings& s = _solver.Settings();
  struct Limit {
    B bone;
    float maxAngle;
  };
  for (Limit limit : {Limit{B::Spine, s.SpineMaxAngle}, Limit{B::Chest, s.ChestMaxAngle},
                      Limit{B::LeftShoulder, s.ShoulderMaxAngle}, Limit{B::RightShoulder, s.ShoulderMaxAngle}}) {
    // Stock local rotations are identity, so a bone's local angle after the solve is its whole
    // lean.
    float angle = glm::degrees(glm::angle(_solver.LocalPose(limit.bone).Rotation));
    // glm::angle ranges up to 360 degrees, as a quaternion with negative w describes the long way
    // round. 350 folds to 10.
    if (angle > 180.0f) angle = 360.0f - angle;
    EXPECT_LE(angle, limit.maxAngle + 1e-2f) << HumanoidBoneName(limit.bone);
    // Without a lower bound, a solver that never leaned would satisfy the limits too.
    EXPECT_GT(angle, 1.0f) << HumanoidBoneName(limit.bone) << " should lean";
  }
}

TEST_P(FullBodySolverTest, MissingBodyBonesStillLetLimbsReach) {
  for (B bone : {B::Spine, B::LeftShoulder, B::Neck}) _solver.RemoveBone(bone);
  // With the shoulder removed, the upper arm takes over its offset. The two simply add because the
  // stock shoulder has no turn, so the arm starts from its usual place.
  _solver.SetLocalPose(B::LeftUpperArm, Stock(DefaultBoneOffset(B::LeftShoulder) + DefaultBoneOffset(B::LeftUpperArm)));
  _solver.UpdateWorldPoses();
  glm::vec3 target = Pos(B::LeftUpperArm) + Dir({0.2f, 0.1f, 0.3f});
  Aim(Limb::LeftArm, target);
  _solver.Solve();
  EXPECT_LT(glm::distance(Pos(B::LeftHand), target), 1e-4f);
  EXPECT_FLOAT_EQ(_solver.LocalPose(B::Spine).Rotation.w, 1.0f);

  // A limb without its lower bone is left alone.
  _solver.RemoveBone(B::RightLowerArm);
  // Compared in local space, because the left arm is still aimed and a lean could carry the right
  // arm along in world space.
  BonePose upperBefore = _solver.LocalPose(B::RightUpperArm);
  Aim(Limb::RightArm, Pos(B::RightUpperArm) + Dir({0, 0.3f, 0.1f}));
  _solver.Solve();
  EXPECT_FLOAT_EQ(_solver.LocalPose(B::RightUpperArm).Rotation.w, upperBefore.Rotation.w);
}

INSTANTIATE_TEST_SUITE_P(Roots, FullBodySolverTest, ::testing::ValuesIn(kRoots),
                         [](const ::testing::TestParamInfo<RootCase>& info) { return std::string(info.param.name); });

TEST(HumanoidBoneTest, NamesRoundTripAndUnknownNamesAreRefused) {
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    // The lookup returns an optional, and an empty one never equals a plain value, so a refused
    // name fails here as well.
    EXPECT_EQ(HumanoidBoneFromName(HumanoidBoneName(static_cast<B>(i))), static_cast<B>(i));
  }
  for (int i = 0; i < kLimbCount; ++i) EXPECT_EQ(LimbFromName(LimbName(static_cast<Limb>(i))), static_cast<Limb>(i));
  EXPECT_FALSE(HumanoidBoneFromName("hips").has_value());
  EXPECT_FALSE(LimbFromName("Tail").has_value());
}

}  // namespace
}  // namespace engine::ik
