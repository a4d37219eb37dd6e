/*
 * Poses a humanoid rig through the FullBodyIK component and checks that hands and feet reach their
 * effector objects. BuildCharacter makes the rig from scene objects; a test then moves effectors
 * or bones, steps the engine by a frame and compares positions, local rotations, transform
 * versions or the solve counter. Exact comparisons stand for "nothing was solved", tolerant ones
 * for "solved again with the same result". The later tests cover binding bones by name or by
 * reference and loading a character from JSON. References and settings are filled in before the
 * first frame, which is when the tests expect them to be used.
 */
#include "engine/ik/FullBodyIK.h"

#include <array>
#include <functional>
#include <string>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneFile.h"
#include "engine/ik/RegisterKinds.h"

namespace engine::ik {
namespace {

using B = HumanoidBone;
constexpr float kDt = 1.0f / 60.0f;

// A stock humanoid made of scene objects: root "Character" > "Armature" > bones named after
// themselves, four effector objects on the root, and an attach point on the left hand.
struct Character {
  // Plain borrowed pointers: copying a Character copies no scene objects, and a pointer must not
  // be used once its object or component is destroyed.
  SceneObject* root = nullptr;
  // Indexed by the value of HumanoidBone, as effectors is by Limb.
  std::array<SceneObject*, kHumanoidBoneCount> bones{};
  std::array<SceneObject*, kLimbCount> effectors{};
  SceneObject* leftHandPoint = nullptr;
  FullBodyIK* ik = nullptr;

  Transform& Bone(B b) const { return bones[static_cast<int>(b)]->GetTransform(); }
  Transform& Effector(Limb l) const { return effectors[static_cast<int>(l)]->GetTransform(); }
  glm::vec3 End(Limb l) const { return Bone(BonesOf(l).End).Position(); }
};

// The prefix goes in front of each bone name, which lets a test choose whether the bones can be
// recognised by name.
Character BuildCharacter(Scene& scene, const glm::vec3& position, const glm::quat& rotation,
                         const std::string& prefix = "") {
  Character c;
  c.root = SceneObject::Create("Character", nullptr, &scene);
  c.root->GetTransform().SetPositionAndRotation(position, rotation);
  SceneObject* armature = SceneObject::Create("Armature", &c.root->GetTransform());
  // Relies on a parent bone having a lower number than its children, since bones[parent] must
  // already be filled when it is read. Count means there is no parent, and such a bone hangs on
  // the armature.
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    B bone = static_cast<B>(i);
    B parent = HumanoidBoneParent(bone);
    Transform& above = parent == B::Count ? armature->GetTransform() : c.bones[static_cast<int>(parent)]->GetTransform();
    c.bones[i] = SceneObject::Create(prefix + std::string(HumanoidBoneName(bone)), &above);
    // Only the offset is set, so the local rotations stay as created. The tests treat identity as
    // the rest pose.
    c.bones[i]->GetTransform().SetLocalPosition(DefaultBoneOffset(bone));
  }
  c.leftHandPoint = SceneObject::Create("LeftHandPoint", &c.Bone(B::LeftHand));
  c.leftHandPoint->GetTransform().SetLocalPosition(glm::vec3(-0.08f, 0.0f, 0.0f));
  // Effector and bone references may still be set after this, as long as it happens before the
  // first frame or a call to Bind.
  c.ik = c.root->AddComponent<FullBodyIK>();
  for (int l = 0; l < kLimbCount; ++l) {
    Limb limb = static_cast<Limb>(l);
    c.effectors[l] = SceneObject::Create(std::string(LimbName(limb)) + "Target", &c.root->GetTransform());
    // Each effector starts exactly on its limb end, so an untouched character asks for no
    // movement. Being children of the root, the effectors travel with it.
    c.effectors[l]->GetTransform().SetPosition(c.End(limb));
    c.ik->EffectorField(limb) = Ref<Transform>(&c.effectors[l]->GetTransform());
  }
  return c;
}

// A snapshot in bone order. Local rotations do not change when the character is moved or turned as
// a whole, so a difference means that a bone itself was turned.
std::array<glm::quat, kHumanoidBoneCount> LocalRotations(const Character& c) {
  std::array<glm::quat, kHumanoidBoneCount> out;
  for (int i = 0; i < kHumanoidBoneCount; ++i) out[i] = c.bones[i]->GetTransform().LocalRotation();
  return out;
}

class FullBodyIKTest : public ::testing::Test {
 protected:
  // The order of these members matters: each initialiser below uses members declared above it.
  Engine _engine;
  Scene& _scene = _engine.Scenes().CreateScene("Level");
  // With the character turned and away from the origin, a solve that mixed up world and character
  // space would miss its targets.
  glm::quat _turn = glm::angleAxis(glm::radians(-70.0f), glm::vec3(0, 1, 0));
  Character _c = BuildCharacter(_scene, glm::vec3(2.0f, 0.5f, -1.0f), _turn);

  // A direction in the character's frame, in world space.
  glm::vec3 Dir(const glm::vec3& v) const { return _turn * v; }
  // Reads where the limb starts now. A leaning body moves the shoulders, so values taken before
  // and after a frame can differ.
  glm::vec3 Root(Limb l) const { return _c.Bone(BonesOf(l).Upper).Position(); }
};

TEST_F(FullBodyIKTest, EachLimbEndFollowsItsEffectorInTheSameFrame) {
  // Offsets from the start of each limb in the character's frame, indexed by Limb.
  const glm::vec3 aims[kLimbCount] = {{-0.2f, -0.25f, 0.3f}, {0.25f, 0.2f, 0.2f}, {0.0f, -0.55f, 0.35f}, {0.1f, -0.6f, -0.3f}};
  for (int step = 0; step < 3; ++step) {
    // The sway grows with the step: none at first, then (0.03, -0.02, 0.04), then twice that, so
    // the later frames start from a pose already bent.
    glm::vec3 sway = Dir(glm::vec3(0.03f, -0.02f, 0.04f) * static_cast<float>(step));
    glm::vec3 targets[kLimbCount];
    for (int l = 0; l < kLimbCount; ++l) {
      targets[l] = Root(static_cast<Limb>(l)) + Dir(aims[l]) + sway;
      _c.Effector(static_cast<Limb>(l)).SetPosition(targets[l]);
    }
    // One frame only: a solve that lagged behind by a frame would fail from the first step.
    _engine.Frame(kDt);
    for (int l = 0; l < kLimbCount; ++l) {
      EXPECT_LT(glm::distance(_c.End(static_cast<Limb>(l)), targets[l]), 1e-3f)
          << LimbName(static_cast<Limb>(l)) << " at step " << step;
    }
  }
  EXPECT_TRUE(_c.ik->IsBound());
  // The attach point rides on the hand.
  EXPECT_NEAR(glm::distance(_c.leftHandPoint->GetTransform().Position(), _c.End(Limb::LeftArm)), 0.08f, 1e-4f);
}

TEST_F(FullBodyIKTest, EffectorsOnTheLimbEndsKeepTheRestPose) {
  // The effectors start on the hands and feet of the stock T-pose.
  for (int i = 0; i < 3; ++i) _engine.Frame(kDt);
  auto rest = LocalRotations(_c);
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    // w is the cosine of half the angle, so this bound allows about 0.003 radians, or 0.16
    // degrees. The absolute value is needed because q and -q are the same rotation.
    EXPECT_GT(std::abs(rest[i].w), 1.0f - 1e-6f) << HumanoidBoneName(static_cast<B>(i));
  }
}

TEST_F(FullBodyIKTest, LimbOutOfReachStopsShortAndItsPointLiesAwayFromTheEffector) {
  // About 2.55 units from the shoulder: the square root of 4 + 0.25 + 2.25.
  glm::vec3 far = Root(Limb::LeftArm) + Dir({-2.0f, 0.5f, 1.5f});
  _c.Effector(Limb::LeftArm).SetPosition(far);
  _engine.Frame(kDt);
  // Read again after the frame, because a lean may have carried the shoulder along and the reach
  // counts from its new place.
  glm::vec3 a = Root(Limb::LeftArm);
  glm::vec3 hand = _c.End(Limb::LeftArm);
  EXPECT_NEAR(glm::distance(a, hand), _c.ik->GetSolver().Reach(Limb::LeftArm), 1e-3f);
  // The arm must point straight at the effector: a cosine of 0.9999 leaves less than one degree.
  EXPECT_GT(glm::dot(glm::normalize(hand - a), glm::normalize(far - a)), 0.9999f);
  EXPECT_GT(glm::distance(_c.leftHandPoint->GetTransform().Position(), far), 1.0f);
}

TEST_F(FullBodyIKTest, SamePullEveryFrameGivesTheSamePose) {
  // Far enough that the body leans: a lean that built up frame after frame would show here.
  _c.Effector(Limb::RightArm).SetPosition(Root(Limb::RightArm) + Dir({1.5f, 1.0f, 1.0f}));
  _c.Effector(Limb::LeftLeg).SetPosition(Root(Limb::LeftLeg) + Dir({0.0f, -0.5f, 0.4f}));
  _engine.Frame(kDt);
  auto first = LocalRotations(_c);
  // Makes sure that the pull really turned the chest; without a lean the comparison below would
  // prove nothing about one building up. glm::quat takes w first, so this is identity.
  EXPECT_FALSE(first[static_cast<int>(B::Chest)] == glm::quat(1, 0, 0, 0));
  for (int i = 0; i < 10; ++i) _engine.Frame(kDt);
  auto later = LocalRotations(_c);
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    // The dot product of two unit quaternions is the cosine of half the angle between them, and
    // its sign carries no meaning.
    EXPECT_GT(std::abs(glm::dot(first[i], later[i])), 1.0f - 1e-6f) << HumanoidBoneName(static_cast<B>(i));
  }
  // An easy reach needs no lean: the chest is back at rest, not where the last pull left it.
  _c.Effector(Limb::RightArm).SetPosition(Root(Limb::RightArm) + Dir({0.3f, -0.2f, 0.1f}));
  _engine.Frame(kDt);
  EXPECT_GT(std::abs(_c.Bone(B::Chest).LocalRotation().w), 1.0f - 1e-6f);
}

TEST_F(FullBodyIKTest, StillCharacterKeepsItsBonesUntilSomethingItReadsChanges) {
  // Versions serve as the sign that a bone was written to, which equal rotations alone could not
  // rule out.
  auto versions = [&] {
    std::array<unsigned, kHumanoidBoneCount> out;
    for (int i = 0; i < kHumanoidBoneCount; ++i) out[i] = _c.bones[i]->GetTransform().Version();
    return out;
  };
  const glm::vec3 reach = Root(Limb::RightArm) + Dir({1.5f, 1.0f, 1.0f});
  _c.Effector(Limb::RightArm).SetPosition(reach);
  _engine.Frame(kDt);
  _engine.Frame(kDt);  // the first solve started from the authored pose, this one from rest
  const auto rotations = LocalRotations(_c);
  const auto before = versions();
  for (int i = 0; i < 3; ++i) _engine.Frame(kDt);
  // Nothing moved: the same turns again, and the bones are not touched (physics and ropes see no move).
  EXPECT_EQ(versions(), before);
  const auto again = LocalRotations(_c);
  // Compared exactly, since a bone that was left alone cannot pick up even a rounding difference.
  for (int i = 0; i < kHumanoidBoneCount; ++i) EXPECT_TRUE(again[i] == rotations[i]) << HumanoidBoneName(static_cast<B>(i));

  // Each thing the solve reads, changed, is solved again.
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<void()> check;
  };
  // Taken once, before any case runs; the cases capture it by reference.
  const glm::vec3 nearHand = Root(Limb::LeftArm) + Dir({-0.2f, -0.3f, 0.3f});
  // The cases run in order on one character and their changes stay. The two later checks on the
  // left arm rely on its effector having been moved within reach by the first case.
  const Case cases[] = {
      {"an effector moved", [&] { _c.Effector(Limb::LeftArm).SetPosition(nearHand); },
       [&] { EXPECT_LT(glm::distance(_c.End(Limb::LeftArm), nearHand), 1e-3f); }},
      {"a weight changed", [&] { _c.ik->RightArmWeight = 0.0f; },
       [&] { EXPECT_GT(std::abs(_c.Bone(B::RightUpperArm).LocalRotation().w), 1.0f - 1e-6f); }},
      {"the character moved", [&] { _c.root->GetTransform().SetPosition(glm::vec3(-1.0f, 0.5f, 3.0f)); },
       [&] { EXPECT_LT(glm::distance(_c.End(Limb::LeftArm), _c.Effector(Limb::LeftArm).Position()), 1e-3f); }},
      {"a bone turned by someone else", [&] { _c.Bone(B::LeftLowerArm).SetLocalRotation(_turn); },
       [&] { EXPECT_LT(glm::distance(_c.End(Limb::LeftArm), _c.Effector(Limb::LeftArm).Position()), 1e-3f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    // A single frame has to notice the change and solve it.
    _engine.Frame(kDt);
    c.check();
  }
}

TEST_F(FullBodyIKTest, CharacterTurnedAsAWholeKeepsItsTurnsUntilItsOwnFrameChanges) {
  // The celebration turns the character (or what it stands on) with its effectors: the bones keep
  // their turns, carried by the move, and the limb ends stay on the effectors.
  SceneObject* stand = SceneObject::Create("Stand", nullptr, &_scene);
  _c.root->GetTransform().SetParent(&stand->GetTransform(), true);
  const glm::vec3 reach = Root(Limb::RightArm) + Dir({1.5f, 1.0f, 1.0f});
  _c.Effector(Limb::RightArm).SetPosition(reach);
  _c.Effector(Limb::LeftArm).SetPosition(Root(Limb::LeftArm) + Dir({-0.2f, -0.3f, 0.3f}));
  _engine.Frame(kDt);
  _engine.Frame(kDt);  // from rest
  const auto rotations = LocalRotations(_c);
  // Kept in the root's frame, so it can still be compared after the character has been carried
  // elsewhere.
  const glm::vec3 leftInRoot = _c.root->GetTransform().InverseTransformPoint(_c.End(Limb::LeftArm));
  // The counter tells a solved pose from a carried one: it must stand still while the character is
  // only turned or moved as a whole.
  const auto solves = _c.ik->FullSolves();
  const auto ends = [&](float tolerance) {
    for (int l = 0; l < kLimbCount; ++l) {
      const Limb limb = static_cast<Limb>(l);
      if (limb == Limb::RightArm) continue;  // out of reach: the arm points at it
      EXPECT_LT(glm::distance(_c.End(limb), _c.Effector(limb).Position()), tolerance) << LimbName(limb);
    }
  };
  for (int i = 0; i < 30; ++i) {
    // Thirty steps of 7 degrees make 210 degrees about a vertical axis that does not pass through
    // the character's root, so the character travels as well as turns.
    stand->GetTransform().RotateAround(glm::vec3(0.5f, 0.0f, 0.2f), glm::vec3(0, 1, 0), 7.0f);
    // Runs at i = 0, 3, up to 27: ten slides of 0.01, mixing moves of the root itself with turns
    // of the stand.
    if (i % 3 == 0) _c.root->GetTransform().Translate(glm::vec3(0.01f, 0.0f, 0.0f), false);
    _engine.Frame(kDt);
  }
  EXPECT_EQ(_c.ik->FullSolves(), solves);
  const auto turned = LocalRotations(_c);
  // Exact, because no solve took place; after the real solve further down, the same rotations are
  // compared with a tolerance.
  for (int i = 0; i < kHumanoidBoneCount; ++i) EXPECT_TRUE(turned[i] == rotations[i]) << HumanoidBoneName(static_cast<B>(i));
  ends(1e-4f);
  // A solve in the new place (any new object in the scene brings one) agrees with the carried pose.
  SceneObject::Create("Newcomer", nullptr, &_scene);
  _engine.Frame(kDt);
  EXPECT_EQ(_c.ik->FullSolves(), solves + 1);
  EXPECT_LT(glm::distance(_c.root->GetTransform().InverseTransformPoint(_c.End(Limb::LeftArm)), leftInRoot), 1e-4f);
  for (int i = 0; i < kHumanoidBoneCount; ++i)
    EXPECT_GT(std::abs(glm::dot(LocalRotations(_c)[i], rotations[i])), 1.0f - 1e-6f) << HumanoidBoneName(static_cast<B>(i));

  // A turn together with any change in the character's own frame is solved again.
  SceneObject* outside = SceneObject::Create("Outside", nullptr, &_scene);
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // Changes pile up from one case to the next, so the order counts. The parent of bones[0] is the
  // armature, which lies between the root and the bones.
  const Case cases[] = {
      {"an effector moved in the character", [&] { _c.Effector(Limb::LeftLeg).Translate(glm::vec3(0.0f, 0.05f, 0.0f)); }},
      {"a bone turned by someone else", [&] { _c.Bone(B::LeftLowerArm).SetLocalRotation(_turn); }},
      {"the armature moved", [&] { _c.bones[0]->GetTransform().Parent()->Translate(glm::vec3(0.0f, 0.02f, 0.0f)); }},
      {"a weight changed", [&] { _c.ik->LeftLegWeight = 0.5f; }},
      {"the character grew", [&] { _c.root->GetTransform().SetLocalScale(glm::vec3(1.1f)); }},
      {"an effector outside the character", [&] {  // last: from here on every turn is solved
         outside->GetTransform().SetPosition(_c.Effector(Limb::RightLeg).Position());
         _c.ik->EffectorField(Limb::RightLeg) = Ref<Transform>(&outside->GetTransform());
       }},
  };
  const auto turn = [&] { stand->GetTransform().RotateAround(glm::vec3(0.5f, 0.0f, 0.2f), glm::vec3(0, 1, 0), 7.0f); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    _engine.Frame(kDt);  // settles after the last case
    // Counted after the settling frame, because the frame following a change may still solve once
    // more from the new starting pose.
    const auto before = _c.ik->FullSolves();
    turn();
    _engine.Frame(kDt);
    EXPECT_EQ(_c.ik->FullSolves(), before);  // a turn alone is still carried
    c.change();
    // Turning in the same frame as the change checks that the move of the whole character does not
    // hide the smaller one.
    turn();
    _engine.Frame(kDt);
    // Exactly one more: the change is neither missed nor solved twice in a frame.
    EXPECT_EQ(_c.ik->FullSolves(), before + 1);
    EXPECT_LT(glm::distance(_c.End(Limb::LeftArm), _c.Effector(Limb::LeftArm).Position()), 1e-4f);
  }
}

TEST_F(FullBodyIKTest, DisabledComponentLeavesBonesStillFromTheNextFrame) {
  _c.Effector(Limb::LeftArm).SetPosition(Root(Limb::LeftArm) + Dir({-0.2f, -0.3f, 0.3f}));
  _engine.Frame(kDt);
  auto posed = LocalRotations(_c);
  glm::vec3 hand = _c.End(Limb::LeftArm);

  _c.ik->SetEnabled(false);
  for (int l = 0; l < kLimbCount; ++l) {
    // Each effector is moved, so a solve that still ran would show in some limb.
    _c.Effector(static_cast<Limb>(l)).SetPosition(Root(static_cast<Limb>(l)) + Dir({0.1f, -0.3f, 0.2f}));
  }
  _engine.Frame(kDt);
  _engine.Frame(kDt);
  auto still = LocalRotations(_c);
  for (int i = 0; i < kHumanoidBoneCount; ++i) EXPECT_TRUE(still[i] == posed[i]) << HumanoidBoneName(static_cast<B>(i));
  // Exact equality of world positions: neither the hand nor a bone above it was moved.
  EXPECT_EQ(_c.End(Limb::LeftArm), hand);

  // Bones moved by something else (physics, after a tear-off) stay where it put them.
  glm::quat swung = glm::angleAxis(0.7f, glm::vec3(1, 0, 0));
  _c.Bone(B::LeftUpperArm).SetLocalRotation(swung);
  // An enabled component would solve this turned bone away, as an earlier test shows; a disabled
  // one has to leave it.
  _engine.Frame(kDt);
  EXPECT_TRUE(_c.Bone(B::LeftUpperArm).LocalRotation() == swung);
}

TEST_F(FullBodyIKTest, DestroyedComponentReleasesItsSolverAndStopsPosing) {
  // The solver is made on demand, so a frame is needed before there is one to release.
  _engine.Frame(kDt);
  ASSERT_TRUE(_c.ik->HasSolver());
  // Taken before Destroy, because the raw pointer in _c must not be followed afterwards. The
  // reference turning empty is how the test sees that the component is gone.
  Ref<FullBodyIK> ik(_c.ik);
  Destroy(_c.ik);
  _c.Effector(Limb::RightLeg).SetPosition(Root(Limb::RightLeg) + Dir({0.0f, -0.4f, 0.4f}));
  // Taken after the effector has moved but before any frame, so a last solve during the frame that
  // removes the component would show as a difference.
  auto before = LocalRotations(_c);
  _engine.Frame(kDt);
  EXPECT_FALSE(ik);
  _engine.Frame(kDt);
  auto after = LocalRotations(_c);
  for (int i = 0; i < kHumanoidBoneCount; ++i) EXPECT_TRUE(after[i] == before[i]);
}

TEST_F(FullBodyIKTest, DefaultSolverIsMadeOnFirstAskAndAuthoredSettingsAreUsed) {
  EXPECT_FALSE(_c.ik->HasSolver());
  FullBodySolver& solver = _c.ik->GetSolver();
  EXPECT_TRUE(_c.ik->HasSolver());
  // The second call must return the same solver, not build another.
  EXPECT_EQ(&solver, &_c.ik->GetSolver());
  EXPECT_EQ(solver.Settings().BodyIterations, FullBodySolverSettings{}.BodyIterations);

  Character other = BuildCharacter(_scene, glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0));
  auto settings = std::make_shared<FullBodySolverAsset>();
  settings->BodyIterations = 0;  // no lean at all
  // Assigned before this character's first frame, so its solver is made with these settings and
  // not the defaults.
  other.ik->Solver = settings;
  glm::vec3 far = other.Bone(B::RightUpperArm).Position() + glm::vec3(3, 0, 0);
  other.Effector(Limb::RightArm).SetPosition(far);
  _engine.Frame(kDt);
  EXPECT_EQ(other.ik->GetSolver().Settings().BodyIterations, 0);
  // The arm is pulled far out of reach, yet with no body iterations the chest must keep exactly
  // its identity rotation.
  EXPECT_TRUE(other.Bone(B::Chest).LocalRotation() == glm::quat(1, 0, 0, 0));
}

TEST(FullBodyIKBindingTest, BonesAreFoundByNameOrAuthoredAndBadRigsAreReported) {
  Engine engine;
  Scene& scene = engine.Scenes().CreateScene("Level");
  // Rig prefixes before a colon are matched.
  Character prefixed = BuildCharacter(scene, glm::vec3(0), glm::quat(1, 0, 0, 0), "rig:");
  // Unrecognisable names, bound through authored references.
  Character authored = BuildCharacter(scene, glm::vec3(3, 0, 0), glm::quat(1, 0, 0, 0), "bone_");
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    // The reference alone has to be enough here, since a name starting with "bone_" has no colon
    // to split at.
    authored.ik->BoneField(static_cast<B>(i)) = Ref<Transform>(&authored.bones[i]->GetTransform());
  }
  for (Character* c : {&prefixed, &authored}) {
    glm::vec3 target = c->Bone(B::LeftUpperArm).Position() + glm::vec3(-0.2f, -0.2f, 0.3f);
    c->Effector(Limb::LeftArm).SetPosition(target);
    engine.Frame(kDt);
    EXPECT_TRUE(c->ik->IsBound());
    EXPECT_LT(glm::distance(c->End(Limb::LeftArm), target), 1e-3f);
    // Compares addresses: the bound transform must be the very bone of this character, not a bone
    // with the same name on the other one in the scene.
    EXPECT_EQ(c->ik->BoundBone(B::RightFoot), &c->Bone(B::RightFoot));
  }

  // Capturing starts before the next rig is built, so an error raised at any point of its life is
  // counted.
  LogCapture log;
  // Like "bone_", this prefix has no colon, but here no references are authored, so the bones
  // cannot be found.
  Character noHips = BuildCharacter(scene, glm::vec3(6, 0, 0), glm::quat(1, 0, 0, 0), "x_");
  auto before = LocalRotations(noHips);
  noHips.Effector(Limb::LeftArm).SetPosition(glm::vec3(6, 3, 3));
  engine.Frame(kDt);
  engine.Frame(kDt);
  EXPECT_FALSE(noHips.ik->IsBound());
  EXPECT_EQ(log.Count(LogLevel::Error), 1);  // once, not every frame
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no Hips bone"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Character"));
  auto after = LocalRotations(noHips);
  for (int i = 0; i < kHumanoidBoneCount; ++i) EXPECT_TRUE(after[i] == before[i]);

  // Cleared so that errors from the previous rig cannot satisfy the checks below.
  log.Clear();
  Character crossed = BuildCharacter(scene, glm::vec3(9, 0, 0), glm::quat(1, 0, 0, 0));
  // The names in this rig would bind correctly, so the failure shows that an authored reference
  // takes precedence over a name and is still checked against the bone chain.
  crossed.ik->LeftHand = Ref<Transform>(&crossed.Bone(B::RightHand));
  EXPECT_FALSE(crossed.ik->Bind());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "LeftHand")) << (log.Entries().empty() ? "" : log.Entries()[0].message);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "is not below LeftLowerArm"));
}

// The character as a level file would author it: bones by reference, effectors, settings.
std::string CharacterJson(const std::string& componentExtras) {
  nlohmann::json bones = nlohmann::json::array();
  // Build the chain as nested children, each bone with an id.
  std::array<nlohmann::json, kHumanoidBoneCount> nodes;
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    glm::vec3 o = DefaultBoneOffset(static_cast<B>(i));
    // Names such as "j0" say nothing about the bone, so binding has to go through the ids: bone i
    // has id "b" + i.
    nodes[i] = {{"name", "j" + std::to_string(i)}, {"id", "b" + std::to_string(i)}, {"position", {o.x, o.y, o.z}},
                {"children", nlohmann::json::array()}};
  }
  // Runs from the last bone to the first because insert copies the node: a bone must already hold
  // its own children when it is copied into its parent. Bone 0 is left as the top of the chain.
  for (int i = kHumanoidBoneCount - 1; i > 0; --i) {
    int parent = static_cast<int>(HumanoidBoneParent(static_cast<B>(i)));
    // Inserting at the front while counting down leaves siblings in ascending bone order.
    nodes[parent]["children"].insert(nodes[parent]["children"].begin(), nodes[i]);
  }
  // The extras must be a JSON object. Keys written below replace extras of the same name.
  nlohmann::json component = nlohmann::json::parse(componentExtras);
  component["kind"] = "FullBodyIK";
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    component[std::string(HumanoidBoneName(static_cast<B>(i)))] = {{"$ref", "b" + std::to_string(i)}};
  }
  component["LeftArmEffector"] = {{"$ref", "hand"}};
  // In nlohmann::json a brace list becomes an object when each element is a pair that starts with
  // a string, and an array otherwise. That is why the lists of components and children come out as
  // arrays.
  nlohmann::json character = {
      {"name", "Character"},
      {"components", {component}},
      {"children", {nodes[0], {{"name", "LeftArmTarget"}, {"id", "hand"}, {"position", {-0.3f, 1.2f, 0.4f}}}}}};
  return character.dump();
}

TEST(FullBodyIKFileTest, AuthoredCharacterPosesAndBadFieldsAreRejectedByName) {
  RegisterKinds(data::ComponentRegistry::Instance());
  // Registering the same kinds a second time must do no harm.
  RegisterKinds(data::ComponentRegistry::Instance());
  Engine engine;
  engine.Scenes().CreateScene("Level");

  std::string error;
  // Solver is written inline as an object here, whereas the scene tests name an asset file for
  // Tuning.
  SceneObject* character = data::InstantiateText(CharacterJson(R"({"LeftArmWeight": 1, "Solver": {"BodyIterations": 5}})"),
                                                 nullptr, &error);
  ASSERT_NE(character, nullptr) << error;
  auto* ik = character->GetComponent<FullBodyIK>();
  ASSERT_NE(ik, nullptr);
  engine.Frame(kDt);
  EXPECT_TRUE(ik->IsBound());
  EXPECT_EQ(ik->GetSolver().Settings().BodyIterations, 5);
  glm::vec3 target = ik->LeftArmEffector->Position();
  // One frame after loading, the hand must already have reached the effector from the file.
  EXPECT_LT(glm::distance(ik->BoundBone(B::LeftHand)->Position(), target), 1e-3f);

  struct Bad {
    const char* fields;
    const char* expected;
  };
  // Each expected text is a part of the message that points to the bad field or says what is wrong
  // with it.
  const Bad bad[] = {
      {R"({"LeftArmWeight": 1.5})", "LeftArmWeight"},
      {R"({"Solver": {"Up": [0, 0, 2]}})", "lies along the facing direction"},
      {R"({"Solver": {"SpineShare": -1}})", "SpineShare"},
      {R"({"Solver": {"Elbow": [0, 0, 1]}})", "Elbow"},
  };
  LogCapture log;
  for (const Bad& b : bad) {
    // Emptied for each case, so a message left from the previous one cannot pass for this one.
    error.clear();
    EXPECT_EQ(data::InstantiateText(CharacterJson(b.fields), nullptr, &error), nullptr) << b.fields;
    EXPECT_NE(error.find(b.expected), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace engine::ik
