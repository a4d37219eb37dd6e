#pragma once
// The character's full-body IK: one per character, on the character's root object.
//
// It binds a FullBodySolver to the character's bones (authored references, or objects below the
// root named after the bones: "Hips", "LeftUpperArm", ...) with its own object as the skeleton
// root, and once per frame, after every LateUpdate, pulls each limb end toward the world
// position of its effector object, writing the bone rotations back to the bones' transforms.
// Game code never calls the solver: it moves the effector objects and, once, switches the
// component off (a torn-apart character); a disabled component leaves the bones alone.
//
// Each solve starts from the rest pose taken at binding, except for bones that something else
// (an animator, physics) has turned since the last solve: those start from where they were put.
// So the pose never ratchets from frame to frame, and animation underneath still shows.
//
// Authored fields (scene files):
//   "Hips" ... "RightFoot"                   bone transforms (optional: found by name below the root)
//   "LeftArmEffector" ... "RightLegEffector" effector objects (a limb without one is not solved)
//   "LeftArmWeight" ... "RightLegWeight"     0..1, default 1
//   "Solver"                                 solver settings (a path or inline; default settings
//                                            when not authored)

#include <array>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/ik/FullBodySolver.h"
#include "engine/ik/FullBodySolverAsset.h"

namespace engine::data {
template <class T>
class Kind;
}

namespace engine::ik {

class FullBodyIK : public Component {
 public:
  Ref<Transform> Hips, Spine, Chest, Neck, Head;
  Ref<Transform> LeftShoulder, LeftUpperArm, LeftLowerArm, LeftHand;
  Ref<Transform> RightShoulder, RightUpperArm, RightLowerArm, RightHand;
  Ref<Transform> LeftUpperLeg, LeftLowerLeg, LeftFoot;
  Ref<Transform> RightUpperLeg, RightLowerLeg, RightFoot;

  Ref<Transform> LeftArmEffector, RightArmEffector, LeftLegEffector, RightLegEffector;
  float LeftArmWeight = 1.0f, RightArmWeight = 1.0f, LeftLegWeight = 1.0f, RightLegWeight = 1.0f;

  std::shared_ptr<const FullBodySolverAsset> Solver;

  // The authored reference of a bone or of a limb's effector.
  Ref<Transform>& BoneField(HumanoidBone bone);
  Ref<Transform>& EffectorField(Limb limb);
  float& WeightField(Limb limb);

  // The solver, created with the authored settings (or the defaults) the first time it is asked for.
  FullBodySolver& GetSolver();
  bool HasSolver() const { return _solver != nullptr; }

  // Binds the bones now (otherwise the first solve does). Returns false, with an error logged,
  // when the skeleton cannot be used; the component then does not solve until bound again.
  bool Bind();
  bool IsBound() const { return _bound; }
  // The transform bound to a bone, or none.
  Transform* BoundBone(HumanoidBone bone) const { return _bones[static_cast<int>(bone)].Get(); }

  // One solve now. The frame runs this for every active, enabled FullBodyIK after LateUpdate.
  void Solve();
  // How many solves have run in full; one that found nothing to change is not counted.
  unsigned long long FullSolves() const { return _fullSolves; }

  const char* KindName() const override { return "FullBodyIK"; }
  static void Describe(data::Kind<FullBodyIK>& kind);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // The nearest bone above `bone` that is bound, or Count for the skeleton root.
  HumanoidBone BoundParent(HumanoidBone bone) const;
  BonePose RootPose() const;

  std::unique_ptr<FullBodySolver> _solver;
  std::array<Ref<Transform>, kHumanoidBoneCount> _bones{};
  std::array<glm::quat, kHumanoidBoneCount> _restRotation{};
  std::array<glm::quat, kHumanoidBoneCount> _writtenRotation{};
  std::array<bool, kHumanoidBoneCount> _written{};
  bool _bound = false;
  bool _bindFailed = false;
  unsigned long long _fullSolves = 0;

  // What the last solve started from. When none of it has changed since (no bone, effector or
  // the character itself moved, nobody else turned a bone, the weights are the same), solving
  // again would write the very same rotations, so the bones are left as they are.
  struct Settled {
    bool valid = false;
    unsigned long long structure = 0;
    unsigned root = 0;
    std::array<const Transform*, kHumanoidBoneCount> bone{};
    std::array<unsigned, kHumanoidBoneCount> boneVersion{};
    std::array<const Transform*, kLimbCount> effector{};
    std::array<unsigned, kLimbCount> effectorVersion{};
    std::array<float, kLimbCount> weight{};
  };
  // The last solve's bindings stand: a valid record, the same scene shape, the same bones and
  // effectors bound, the same weights.
  bool SameBindings() const;
  bool StillSettled() const;
  Settled _settled;

  // What the last solve read, in the character's own frame: the local pose of every transform from
  // each bone up to the bone above it (or the character) and from each effector up to the
  // character. When all of them are as they were and only the character as a whole has moved (it
  // turns on the spot after a win, or what it stands on moves), the solve's inputs differ from the
  // last ones by that one rigid move, and so would its answer: the bones keep their turns, which
  // the move has carried along. An effector outside the character never counts as unchanged.
  struct LocalRecord {
    const Transform* transform = nullptr;
    const Transform* parent = nullptr;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
  };
  static constexpr int kMaxFrameDepth = 4;
  static constexpr int kMaxFrameRecords = (kHumanoidBoneCount + kLimbCount) * kMaxFrameDepth;
  struct OwnFrame {
    bool valid = false;
    glm::vec3 scale{1.0f};
    int count = 0;
    std::array<LocalRecord, kMaxFrameRecords> records{};
  };
  // Records the chain from `from` up to (not including) `above`; false when it does not get there
  // within kMaxFrameDepth steps.
  bool RecordChain(const Transform* from, const Transform* above);
  void RecordOwnFrame();
  bool OnlyCharacterMoved() const;
  // Takes the versions of what the solve reads as they are now, the effectors' too when asked.
  void MarkSettledNow(bool effectors);
  OwnFrame _frame;
};

}  // namespace engine::ik
