#pragma once
// The bones of a humanoid character that the full-body IK poses, and its four limbs.
//
// Bones are listed parents first, so one pass over the list in order is a forward-kinematics
// pass. The hips are the top of the chain; their parent is the skeleton root (the character's
// root object or whatever object carries the armature).

#include <optional>
#include <string_view>

#include <glm/vec3.hpp>

namespace engine::ik {

enum class HumanoidBone : int {
  Hips,
  Spine,
  Chest,
  Neck,
  Head,
  LeftShoulder,
  LeftUpperArm,
  LeftLowerArm,
  LeftHand,
  RightShoulder,
  RightUpperArm,
  RightLowerArm,
  RightHand,
  LeftUpperLeg,
  LeftLowerLeg,
  LeftFoot,
  RightUpperLeg,
  RightLowerLeg,
  RightFoot,
  Count
};

inline constexpr int kHumanoidBoneCount = static_cast<int>(HumanoidBone::Count);

// The bone a bone hangs from; HumanoidBone::Count for the hips (their parent is the root).
HumanoidBone HumanoidBoneParent(HumanoidBone bone);
// The bone's name as authored on a character ("Hips", "LeftUpperArm", ...).
std::string_view HumanoidBoneName(HumanoidBone bone);
std::optional<HumanoidBone> HumanoidBoneFromName(std::string_view name);

// A bone's offset from its parent in a plain 1.75 m humanoid standing in a T-pose, facing +z
// with its right side toward +x (the engine's convention): the character built when a rig asks for a stock body, and the
// body the solver's tests and benchmarks use.
glm::vec3 DefaultBoneOffset(HumanoidBone bone);

// The four limbs, in the game's body-part order.
enum class Limb : int { LeftArm, RightArm, LeftLeg, RightLeg, Count };

inline constexpr int kLimbCount = static_cast<int>(Limb::Count);

// A limb's two solved bones and its end; `Base` is the bone the limb hangs from
// (a shoulder for an arm, the hips for a leg).
struct LimbBones {
  HumanoidBone Base;
  HumanoidBone Upper;
  HumanoidBone Lower;
  HumanoidBone End;
};

LimbBones BonesOf(Limb limb);
std::string_view LimbName(Limb limb);
std::optional<Limb> LimbFromName(std::string_view name);
inline bool IsArm(Limb limb) { return limb == Limb::LeftArm || limb == Limb::RightArm; }
inline bool IsLeft(Limb limb) { return limb == Limb::LeftArm || limb == Limb::LeftLeg; }

}  // namespace engine::ik
