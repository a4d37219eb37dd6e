/*
 * Turns the bones of humanoid characters so that their limbs reach for effector objects, once per
 * frame after the late updates. Each component joins a list kept by its scene, and SolveAll walks
 * these lists and calls Solve on the active ones. The first Solve binds the rig; after that the
 * current pose, targets and weights go into the solver, and its rotations are written back to the
 * bones. What a solve read and wrote is remembered, so later frames can skip the work when nothing
 * changed or when the character moved as a whole.
 */
#include "engine/ik/FullBodyIK.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"

namespace engine::ik {
namespace {

using B = HumanoidBone;

// The bones a solve may turn; every other bone keeps its rotation relative to its parent.
constexpr std::array<B, 12> kMovingBones = {
    B::Spine,         B::Chest,         B::LeftShoulder,  B::LeftUpperArm,
    B::LeftLowerArm,  B::RightShoulder, B::RightUpperArm, B::RightLowerArm,
    B::LeftUpperLeg,  B::LeftLowerLeg,  B::RightUpperLeg, B::RightLowerLeg,
};

// Every FullBodyIK of a scene, in the order they woke; the frame's IK step walks it.
struct FullBodyIKList {
  // A component does not take itself off the list in OnDestroy; its Ref turns null and SolveAll
  // drops the entry on the next pass.
  std::vector<Ref<FullBodyIK>> items;
};

constexpr const char* kSystemName = "engine.ik.FullBodyIK";

void SolveAll() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  for (const auto& scene : engine->Scenes().LoadedScenes()) {
    // Null for a scene where no FullBodyIK has woken, as Awake is what creates the list.
    FullBodyIKList* list = scene->FindExtra<FullBodyIKList>();
    if (!list) continue;
    std::erase_if(list->items, [](const Ref<FullBodyIK>& ik) { return !ik; });
    for (size_t i = 0; i < list->items.size(); ++i) {
      FullBodyIK* ik = list->items[i].Get();
      if (ik && ik->IsActiveAndEnabled()) ik->Solve();
    }
  }
}

// An object named after the bone: "LeftHand", or a rig prefix before a colon ("rig:LeftHand").
bool NamesBone(const std::string& name, std::string_view bone) {
  if (name == bone) return true;
  // For "rig:LeftHand" and "LeftHand" the lengths are 12 and 8: the tail from index 4 must match
  // and index 3 must be the colon. "MyLeftHand" is refused. The length test comes first and keeps
  // both indices from going below zero.
  return name.size() > bone.size() && name.compare(name.size() - bone.size(), bone.size(), bone) == 0 &&
         name[name.size() - bone.size() - 1] == ':';
}

// Checks all direct children before going deeper, so a near match beats one further down. Below
// that it finishes one child's subtree before trying the next. Destroyed objects are skipped along
// with everything under them.
Transform* FindBelow(SceneObject& root, std::string_view bone) {
  for (const auto& child : root.Children()) {
    if (child->IsDestroyed()) continue;
    if (NamesBone(child->Name(), bone)) return &child->GetTransform();
  }
  for (const auto& child : root.Children()) {
    if (child->IsDestroyed()) continue;
    if (Transform* t = FindBelow(*child, bone)) return t;
  }
  return nullptr;
}

}  // namespace

// Maps a bone to its authored field. RightFoot and Count both leave the switch and return
// RightFoot, so a bone added to the enum needs its own case or it would silently share that field.
Ref<Transform>& FullBodyIK::BoneField(HumanoidBone bone) {
  switch (bone) {
    case B::Hips: return Hips;
    case B::Spine: return Spine;
    case B::Chest: return Chest;
    case B::Neck: return Neck;
    case B::Head: return Head;
    case B::LeftShoulder: return LeftShoulder;
    case B::LeftUpperArm: return LeftUpperArm;
    case B::LeftLowerArm: return LeftLowerArm;
    case B::LeftHand: return LeftHand;
    case B::RightShoulder: return RightShoulder;
    case B::RightUpperArm: return RightUpperArm;
    case B::RightLowerArm: return RightLowerArm;
    case B::RightHand: return RightHand;
    case B::LeftUpperLeg: return LeftUpperLeg;
    case B::LeftLowerLeg: return LeftLowerLeg;
    case B::LeftFoot: return LeftFoot;
    case B::RightUpperLeg: return RightUpperLeg;
    case B::RightLowerLeg: return RightLowerLeg;
    case B::RightFoot:
    case B::Count: break;
  }
  return RightFoot;
}

// As in BoneField, the last limb and Count share the final return, and a new limb needs a case
// here and in WeightField.
Ref<Transform>& FullBodyIK::EffectorField(Limb limb) {
  switch (limb) {
    case Limb::LeftArm: return LeftArmEffector;
    case Limb::RightArm: return RightArmEffector;
    case Limb::LeftLeg: return LeftLegEffector;
    case Limb::RightLeg:
    case Limb::Count: break;
  }
  return RightLegEffector;
}

float& FullBodyIK::WeightField(Limb limb) {
  switch (limb) {
    case Limb::LeftArm: return LeftArmWeight;
    case Limb::RightArm: return RightArmWeight;
    case Limb::LeftLeg: return LeftLegWeight;
    case Limb::RightLeg:
    case Limb::Count: break;
  }
  return RightLegWeight;
}

FullBodySolver& FullBodyIK::GetSolver() {
  // Whoever asks may change the solver's settings or pose: the next solve works in full.
  _settled.valid = false;
  // The Solver field is read only when the solver is made; assigning another one later has no
  // effect while this solver exists.
  if (!_solver) _solver = std::make_unique<FullBodySolver>(Solver ? FullBodySolverSettings(*Solver) : FullBodySolverSettings{});
  return *_solver;
}

void FullBodyIK::Awake() {
  Engine::Get().AddSystem(Phase::AfterLateUpdate, 0, kSystemName, SolveAll);
  if (Scene* scene = GetScene()) scene->Extra<FullBodyIKList>().items.push_back(Ref<FullBodyIK>(this));
}

// Drops the solver and the binding, so nothing remembered from before can pass for a settled pose.
void FullBodyIK::OnDestroy() {
  _solver.reset();
  _settled.valid = false;
  _bound = false;
}

// Finds the nearest ancestor bone the rig really has. If a rig lacks Chest, bones that hang from
// it are measured from the next bound bone above. Count means there is none, and callers use the
// character's root instead.
HumanoidBone FullBodyIK::BoundParent(HumanoidBone bone) const {
  for (B p = HumanoidBoneParent(bone); p != B::Count; p = HumanoidBoneParent(p)) {
    if (_bones[static_cast<int>(p)]) return p;
  }
  return B::Count;
}

BonePose FullBodyIK::RootPose() const {
  const Transform& root = GetTransform();
  return {root.Position(), root.Rotation()};
}

// Finds the bones, checks that they form a proper hierarchy, and calibrates the solver on the pose
// the character has at this moment. That pose becomes the rest pose, so the first Solve should
// find the rig in it.
bool FullBodyIK::Bind() {
  _bound = false;
  _settled.valid = false;
  // Set before the work starts, so every early return leaves it on. Solve then does not retry, and
  // the error is logged once instead of every frame.
  _bindFailed = true;
  std::string where = "FullBodyIK on \"" + GetSceneObject().Path() + "\"";
  Transform& root = GetTransform();

  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    B bone = static_cast<B>(i);
    Ref<Transform> authored = BoneField(bone);
    // An authored bone wins; the search by name only fills the gaps. Bones other than Hips may
    // stay null.
    _bones[i] = authored ? authored : Ref<Transform>(FindBelow(GetSceneObject(), HumanoidBoneName(bone)));
    _written[i] = false;
  }
  if (!_bones[static_cast<int>(B::Hips)]) {
    Log::Error(where + ": no Hips bone; set \"Hips\" or name an object below the character \"Hips\"");
    return false;
  }
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    B bone = static_cast<B>(i);
    Transform* t = _bones[i].Get();
    if (!t) continue;
    B parent = BoundParent(bone);
    Transform* above = parent == B::Count ? &root : _bones[static_cast<int>(parent)].Get();
    // The equality test refuses one transform standing in for both a bone and its bound parent.
    // Objects between the two are allowed, since only ancestry is checked.
    if (t == above || !t->IsChildOf(above)) {
      Log::Error(where + ": bone " + std::string(HumanoidBoneName(bone)) + " (\"" + t->Owner().Path() +
                 "\") is not below " + (parent == B::Count ? std::string("the character") : std::string(HumanoidBoneName(parent))));
      return false;
    }
  }
  for (int l = 0; l < kLimbCount; ++l) {
    Limb limb = static_cast<Limb>(l);
    // Missing bones matter only for limbs with an effector. This is a warning, not a failure, and
    // it names the first missing bone of the limb.
    if (!EffectorField(limb)) continue;
    LimbBones bones = BonesOf(limb);
    for (B b : {bones.Upper, bones.Lower, bones.End}) {
      if (!_bones[static_cast<int>(b)]) {
        Log::Warning(where + ": " + std::string(LimbName(limb)) + " has an effector but no " +
                     std::string(HumanoidBoneName(b)) + " bone; that limb is not posed");
        break;
      }
    }
  }

  FullBodySolver& solver = GetSolver();
  solver.SetRootPose(RootPose());
  std::array<BonePose, kHumanoidBoneCount> world;
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    B bone = static_cast<B>(i);
    Transform* t = _bones[i].Get();
    if (!t) {
      solver.RemoveBone(bone);
      continue;
    }
    // The local rotation at binding time is what Solve returns the moving bones to before each
    // full solve.
    _restRotation[i] = t->LocalRotation();
    world[i] = {t->Position(), t->Rotation()};
    B parent = BoundParent(bone);
    // Reads the parent's entry in `world`, so HumanoidBone must number every parent before its
    // children. Solve relies on the same order.
    solver.SetLocalPose(bone, Relative(parent == B::Count ? solver.RootPose() : world[static_cast<int>(parent)], world[i]));
  }
  // Has to follow the loop: calibration needs the root pose and every bone's local pose in place.
  solver.Calibrate();
  _bound = true;
  _bindFailed = false;
  return true;
}

// Runs one frame's step: bind if needed, try the two shortcuts from cheapest to dearest, then
// solve in full. A failed binding makes it do nothing.
void FullBodyIK::Solve() {
  if (!_bound) {
    if (_bindFailed || !Bind()) return;
  }
  if (StillSettled()) return;
  if (OnlyCharacterMoved()) {
    // The bones already hold the right local rotations, but the move changed the versions.
    // Recording them again, effectors included, lets StillSettled answer on the next frame.
    MarkSettledNow(true);
    return;
  }
  // GetSolver also clears _settled.valid, so the record counts as unusable until the end of this
  // solve sets it again.
  FullBodySolver& solver = GetSolver();

  // Bones nobody else moved since the last solve go back to rest, so poses do not build up.
  // Only a solve that starts from rest (or from the same turns again) can be found settled later.
  bool fromRest = true;
  for (B bone : kMovingBones) {
    int i = static_cast<int>(bone);
    Transform* t = _bones[i].Get();
    // An exact match with what was last written means nobody else turned the bone. If an animation
    // has set it since, that rotation is kept as the starting point.
    if (t && _written[i] && t->LocalRotation() == _writtenRotation[i]) t->SetLocalRotation(_restRotation[i]);
    // A bone that an animation holds away from rest clears the flag, so the result is not marked
    // as settled and the next frame solves in full again.
    if (t && t->LocalRotation() != glm::normalize(_restRotation[i])) fromRest = false;
  }

  // World poses must be read after the reset above; otherwise the solver would start from its own
  // last result.
  solver.SetRootPose(RootPose());
  std::array<BonePose, kHumanoidBoneCount> world;
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    B bone = static_cast<B>(i);
    Transform* t = _bones[i].Get();
    if (!t) {
      if (solver.HasBone(bone)) solver.RemoveBone(bone);  // destroyed since binding
      continue;
    }
    world[i] = {t->Position(), t->Rotation()};
    B parent = BoundParent(bone);
    solver.SetLocalPose(bone, Relative(parent == B::Count ? solver.RootPose() : world[static_cast<int>(parent)], world[i]));
  }
  for (int l = 0; l < kLimbCount; ++l) {
    Limb limb = static_cast<Limb>(l);
    Transform* effector = EffectorField(limb).Get();
    // A limb without an effector gets weight zero whatever its authored weight. The authored value
    // is still the one recorded below, because SameBindings compares against the field.
    solver.SetWeight(limb, effector ? WeightField(limb) : 0.0f);
    if (effector) solver.SetTarget(limb, effector->Position());
    _settled.effector[l] = effector;
    // Taken before any bone turns: if an effector hangs below a bone that this solve moves, its
    // version will no longer match and the next frame will not count as settled.
    _settled.effectorVersion[l] = effector ? effector->Version() : 0u;
    _settled.weight[l] = WeightField(limb);
  }

  solver.Solve();
  ++_fullSolves;

  // Parents first, so each bone's world rotation is set under its parent's new one.
  for (B bone : kMovingBones) {
    int i = static_cast<int>(bone);
    Transform* t = _bones[i].Get();
    if (!t) continue;
    t->SetRotation(solver.WorldPose(bone).Rotation);
    // Read back from the transform rather than computed, because the next solve compares it
    // exactly to tell its own writes from someone else's.
    _writtenRotation[i] = t->LocalRotation();
    _written[i] = true;
  }

  // Must precede RecordOwnFrame, which records nothing when this is false. MarkSettledNow comes
  // after the write-back so that the recorded bone versions include this solve's own changes.
  _settled.valid = fromRest;
  MarkSettledNow(false);
  RecordOwnFrame();
}

// Records the versions that StillSettled compares. It does not set `valid`, and it reads the
// effector pointers already stored, so those must be current before the call.
void FullBodyIK::MarkSettledNow(bool effectors) {
  _settled.structure = Scene::StructureVersion();
  _settled.root = GetTransform().Version();
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    const Transform* t = _bones[i].Get();
    _settled.bone[i] = t;
    _settled.boneVersion[i] = t ? t->Version() : 0u;
  }
  // A solve takes the effectors' versions as it reads them, before it turns any bone.
  if (!effectors) return;
  for (int l = 0; l < kLimbCount; ++l) {
    const Transform* effector = _settled.effector[l];
    _settled.effectorVersion[l] = effector ? effector->Version() : 0u;
  }
}

// Records the local placement of `from` and its ancestors up to, but not including, `above`. It
// returns false when the records run out, the chain is too long, or `above` is not an ancestor;
// what was appended by then stays, so the caller must discard the frame.
bool FullBodyIK::RecordChain(const Transform* from, const Transform* above) {
  const Transform* t = from;
  for (int depth = 0; depth < kMaxFrameDepth && t != nullptr; ++depth) {
    if (t == above) return true;
    if (_frame.count >= kMaxFrameRecords) return false;
    LocalRecord& r = _frame.records[_frame.count++];
    r.transform = t;
    r.parent = t->Parent();
    r.position = t->LocalPosition();
    r.rotation = t->LocalRotation();
    r.scale = t->LocalScale();
    t = r.parent;
  }
  // Covers the case where the last permitted step landed exactly on `above`, which the loop ends
  // without testing.
  return t == above;
}

// Records every local placement between the character's root and its bones and effectors. The
// frame becomes valid only if all chains fit. An effector outside the character never reaches the
// root, so OnlyCharacterMoved stays false for that character.
void FullBodyIK::RecordOwnFrame() {
  _frame.valid = false;
  _frame.count = 0;
  if (!_settled.valid) return;
  const Transform& root = GetTransform();
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    const Transform* t = _bones[i].Get();
    if (!t) continue;
    const B parent = BoundParent(static_cast<B>(i));
    const Transform* above = parent == B::Count ? &root : _bones[static_cast<int>(parent)].Get();
    if (!RecordChain(t, above)) return;
  }
  for (int l = 0; l < kLimbCount; ++l) {
    const Transform* effector = _settled.effector[l];
    if (effector && !RecordChain(effector, &root)) return;
  }
  _frame.scale = root.LossyScale();
  _frame.valid = true;
}

bool FullBodyIK::SameBindings() const {
  const Settled& s = _settled;
  // The structure version is checked first. OnlyCharacterMoved and StillSettled follow raw
  // pointers from the records, and do so only after this function has returned true.
  if (!s.valid || s.structure != Scene::StructureVersion()) return false;
  for (int i = 0; i < kHumanoidBoneCount; ++i)
    if (_bones[i].Get() != s.bone[i]) return false;
  for (int l = 0; l < kLimbCount; ++l) {
    Limb limb = static_cast<Limb>(l);
    if (const_cast<FullBodyIK*>(this)->EffectorField(limb).Get() != s.effector[l]) return false;
    // Written as a negated equality so that a NaN weight, which equals nothing, counts as changed.
    if (!(const_cast<FullBodyIK*>(this)->WeightField(limb) == s.weight[l])) return false;
  }
  return true;
}

// True when nothing below the character's root has moved relative to its parent. The solve's
// result is then still right, because bones and effectors were carried along together. The root's
// own placement is deliberately absent from the records.
bool FullBodyIK::OnlyCharacterMoved() const {
  if (!_frame.valid || !SameBindings()) return false;
  for (int k = 0; k < _frame.count; ++k) {
    const LocalRecord& r = _frame.records[k];
    const Transform& t = *r.transform;
    if (t.Parent() != r.parent || t.LocalPosition() != r.position || t.LocalRotation() != r.rotation ||
        t.LocalScale() != r.scale)
      return false;
  }
  // A turn may round the character's world scale in its last bits; a real change of scale is
  // solved again.
  const glm::vec3 scale = GetTransform().LossyScale();
  // The tolerance is relative: with a recorded scale of 1, a value of 1.000005 passes and 1.001
  // does not. A recorded scale of 0 must match exactly, and NaN counts as a change.
  for (int k = 0; k < 3; ++k)
    if (!(std::abs(scale[k] - _frame.scale[k]) <= 1e-5f * std::abs(_frame.scale[k]))) return false;
  return true;
}

// The cheapest test: it compares version numbers only, so a move of the character or an effector
// makes it false even if the pose would come out the same.
bool FullBodyIK::StillSettled() const {
  const Settled& s = _settled;
  if (!SameBindings() || s.root != GetTransform().Version()) return false;
  for (int i = 0; i < kHumanoidBoneCount; ++i)
    if (s.bone[i] && s.bone[i]->Version() != s.boneVersion[i]) return false;
  for (int l = 0; l < kLimbCount; ++l)
    if (s.effector[l] && s.effector[l]->Version() != s.effectorVersion[l]) return false;
  return true;
}

// The names given here are the keys that scene files and "set" entries use, so renaming one makes
// existing files fail with an unknown field error.
void FullBodyIK::Describe(data::Kind<FullBodyIK>& k) {
  k.Field("Hips", &FullBodyIK::Hips);
  k.Field("Spine", &FullBodyIK::Spine);
  k.Field("Chest", &FullBodyIK::Chest);
  k.Field("Neck", &FullBodyIK::Neck);
  k.Field("Head", &FullBodyIK::Head);
  k.Field("LeftShoulder", &FullBodyIK::LeftShoulder);
  k.Field("LeftUpperArm", &FullBodyIK::LeftUpperArm);
  k.Field("LeftLowerArm", &FullBodyIK::LeftLowerArm);
  k.Field("LeftHand", &FullBodyIK::LeftHand);
  k.Field("RightShoulder", &FullBodyIK::RightShoulder);
  k.Field("RightUpperArm", &FullBodyIK::RightUpperArm);
  k.Field("RightLowerArm", &FullBodyIK::RightLowerArm);
  k.Field("RightHand", &FullBodyIK::RightHand);
  k.Field("LeftUpperLeg", &FullBodyIK::LeftUpperLeg);
  k.Field("LeftLowerLeg", &FullBodyIK::LeftLowerLeg);
  k.Field("LeftFoot", &FullBodyIK::LeftFoot);
  k.Field("RightUpperLeg", &FullBodyIK::RightUpperLeg);
  k.Field("RightLowerLeg", &FullBodyIK::RightLowerLeg);
  k.Field("RightFoot", &FullBodyIK::RightFoot);
  k.Field("LeftArmEffector", &FullBodyIK::LeftArmEffector);
  k.Field("RightArmEffector", &FullBodyIK::RightArmEffector);
  k.Field("LeftLegEffector", &FullBodyIK::LeftLegEffector);
  k.Field("RightLegEffector", &FullBodyIK::RightLegEffector);
  k.Field("LeftArmWeight", &FullBodyIK::LeftArmWeight).Range(0.0f, 1.0f);
  k.Field("RightArmWeight", &FullBodyIK::RightArmWeight).Range(0.0f, 1.0f);
  k.Field("LeftLegWeight", &FullBodyIK::LeftLegWeight).Range(0.0f, 1.0f);
  k.Field("RightLegWeight", &FullBodyIK::RightLegWeight).Range(0.0f, 1.0f);
  k.Field("Solver", &FullBodyIK::Solver);
}

}  // namespace engine::ik
