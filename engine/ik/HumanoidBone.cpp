/*
 * Holds the fixed tables of the humanoid skeleton and answers lookups from them. The bone tables
 * are indexed by the integer value of HumanoidBone and the limb tables by that of Limb, so a
 * change to either enum's order must be repeated in its tables. The parent order is checked at
 * compile time; the order of the names and offsets is not.
 */
#include "engine/ik/HumanoidBone.h"

#include <array>

namespace engine::ik {
namespace {

using B = HumanoidBone;

constexpr std::array<B, kHumanoidBoneCount> kParents = {
    B::Count,          // Hips
    B::Hips,           // Spine
    B::Spine,          // Chest
    B::Chest,          // Neck
    B::Neck,           // Head
    B::Chest,          // LeftShoulder
    B::LeftShoulder,   // LeftUpperArm
    B::LeftUpperArm,   // LeftLowerArm
    B::LeftLowerArm,   // LeftHand
    B::Chest,          // RightShoulder
    B::RightShoulder,  // RightUpperArm
    B::RightUpperArm,  // RightLowerArm
    B::RightLowerArm,  // RightHand
    B::Hips,           // LeftUpperLeg
    B::LeftUpperLeg,   // LeftLowerLeg
    B::LeftLowerLeg,   // LeftFoot
    B::Hips,           // RightUpperLeg
    B::RightUpperLeg,  // RightLowerLeg
    B::RightLowerLeg,  // RightFoot
};

constexpr std::array<std::string_view, kHumanoidBoneCount> kNames = {
    "Hips",          "Spine",         "Chest",        "Neck",          "Head",
    "LeftShoulder",  "LeftUpperArm",  "LeftLowerArm", "LeftHand",      "RightShoulder",
    "RightUpperArm", "RightLowerArm", "RightHand",    "LeftUpperLeg",  "LeftLowerLeg",
    "LeftFoot",      "RightUpperLeg", "RightLowerLeg", "RightFoot",
};

struct Offset {
  float x, y, z;
};

// Offsets add up along the parent chain. The left hand lies at x = -0.04 - 0.13 - 0.28 - 0.25 =
// -0.70 and the feet at y = 0.95 - 0.05 - 0.42 - 0.40 = 0.08.
constexpr std::array<Offset, kHumanoidBoneCount> kDefaultOffsets = {{
    {0.0f, 0.95f, 0.0f},    // Hips, above the character's feet
    {0.0f, 0.10f, 0.0f},    // Spine
    {0.0f, 0.15f, 0.0f},    // Chest
    {0.0f, 0.22f, 0.0f},    // Neck
    {0.0f, 0.10f, 0.0f},    // Head
    {-0.04f, 0.17f, 0.0f},  // LeftShoulder
    {-0.13f, 0.0f, 0.0f},   // LeftUpperArm
    {-0.28f, 0.0f, 0.0f},   // LeftLowerArm
    {-0.25f, 0.0f, 0.0f},   // LeftHand
    {0.04f, 0.17f, 0.0f},   // RightShoulder
    {0.13f, 0.0f, 0.0f},    // RightUpperArm
    {0.28f, 0.0f, 0.0f},    // RightLowerArm
    {0.25f, 0.0f, 0.0f},    // RightHand
    {-0.09f, -0.05f, 0.0f}, // LeftUpperLeg
    {0.0f, -0.42f, 0.0f},   // LeftLowerLeg
    {0.0f, -0.40f, 0.0f},   // LeftFoot
    {0.09f, -0.05f, 0.0f},  // RightUpperLeg
    {0.0f, -0.42f, 0.0f},   // RightLowerLeg
    {0.0f, -0.40f, 0.0f},   // RightFoot
}};

// Both legs share the hips as their base, while each arm has its own shoulder.
constexpr std::array<LimbBones, kLimbCount> kLimbs = {
    LimbBones{B::LeftShoulder, B::LeftUpperArm, B::LeftLowerArm, B::LeftHand},
    LimbBones{B::RightShoulder, B::RightUpperArm, B::RightLowerArm, B::RightHand},
    LimbBones{B::Hips, B::LeftUpperLeg, B::LeftLowerLeg, B::LeftFoot},
    LimbBones{B::Hips, B::RightUpperLeg, B::RightLowerLeg, B::RightFoot},
};

constexpr std::array<std::string_view, kLimbCount> kLimbNames = {"LeftArm", "RightArm", "LeftLeg",
                                                                 "RightLeg"};

// Parents come before their children: the forward pass relies on it.
constexpr bool ParentsFirst() {
  // The loop starts at 1 because the hips have no parent bone and are checked separately below.
  // Count is larger than every bone index, so a second bone without a parent would fail here too.
  for (int i = 1; i < kHumanoidBoneCount; ++i) {
    if (static_cast<int>(kParents[i]) >= i) return false;
  }
  return kParents[0] == B::Count;
}
static_assert(ParentsFirst(), "every humanoid bone must be listed after its parent");

}  // namespace

// Takes a real bone, not Count: a walk up the chain must stop when it gets Count back, since that
// value is no index into the table.
HumanoidBone HumanoidBoneParent(HumanoidBone bone) { return kParents[static_cast<int>(bone)]; }

std::string_view HumanoidBoneName(HumanoidBone bone) { return kNames[static_cast<int>(bone)]; }

// Compares names exactly, including case, so "hips" or an unknown name gives nullopt. The loop
// index is the enum value because the names stand in enum order.
std::optional<HumanoidBone> HumanoidBoneFromName(std::string_view name) {
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    if (kNames[i] == name) return static_cast<HumanoidBone>(i);
  }
  return std::nullopt;
}

glm::vec3 DefaultBoneOffset(HumanoidBone bone) {
  const Offset& o = kDefaultOffsets[static_cast<int>(bone)];
  return {o.x, o.y, o.z};
}

LimbBones BonesOf(Limb limb) { return kLimbs[static_cast<int>(limb)]; }

std::string_view LimbName(Limb limb) { return kLimbNames[static_cast<int>(limb)]; }

// Works like the bone lookup: an exact match or nullopt.
std::optional<Limb> LimbFromName(std::string_view name) {
  for (int i = 0; i < kLimbCount; ++i) {
    if (kLimbNames[i] == name) return static_cast<Limb>(i);
  }
  return std::nullopt;
}

}  // namespace engine::ik
