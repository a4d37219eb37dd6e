#pragma once
// The animator of a character or a prop: named parameters that game code writes, and the authored
// motion they drive, applied once per frame while the component is enabled.
//
// Parameters are float, int, bool or trigger values named in the scene file. Game code finds
// one by an integer id, StringToHash(name), computed once (a 32-bit FNV-1a hash of the name, so
// the same name gives the same id in every run and on every platform):
//
//   static const int Blend = engine::anim::Animator::StringToHash("Blend");
//   _animator->SetFloat(Blend, _blendValue);
//
// Motion, applied at the animation step (after the frame's tweens, before LateUpdate and IK):
//   - pose blends: each listed bone gets a local pose between its authored poses A and B,
//     weighted by a float parameter clamped to 0..1 (the cuff's "Blend": 0 open, 1 closed);
//     a blend's parameter is declared as a float of 0 when the file does not declare it;
//   - idle motion: listed bones sway about an axis and bob along an offset with a slow sine,
//     around the pose they had when the animator was first enabled (or their blended pose), so
//     a standing character breathes quietly.
// Switching the component off stops both and leaves the bones where they are; switching it on
// again resumes them.
//
// Authored fields (scene files):
//   "Parameters"  [{"Name": "Blend", "Type": "Float", "Default": 0}, ...]
//   "Blends"      [{"Bone": {"$ref": "cuff/Jaw"}, "Parameter": "Blend", "PositionA": [..],
//                   "RotationA": [..], "ScaleA": [..], "PositionB": .., "RotationB": .., "ScaleB": ..}]
//   "Idle"        [{"Bone": {"$ref": ...}, "Axis": [1, 0, 0], "Angle": 2, "Offset": [0, 0.01, 0],
//                   "Period": 3.5, "Phase": 0}]
//   "Speed"       multiplier of the idle motion's time, default 1

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/data/Registry.h"

namespace engine::anim {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
RP_ENUM_NAMES(AnimatorParameterType, "Float", "Int", "Bool", "Trigger")

// A parameter as authored: its name, type and starting value (for Int, Bool and Trigger the
// value is rounded; non-zero is true).
struct AnimatorParameter {
  std::string Name;
  AnimatorParameterType Type = AnimatorParameterType::Float;
  float Default = 0.0f;

  static void Describe(data::Fields<AnimatorParameter>& f);
};

// One bone's two local poses and the float parameter that blends between them.
struct PoseBlend {
  Ref<Transform> Bone;
  std::string Parameter = "Blend";
  glm::vec3 PositionA{0.0f};
  glm::quat RotationA{1, 0, 0, 0};
  glm::vec3 ScaleA{1.0f};
  glm::vec3 PositionB{0.0f};
  glm::quat RotationB{1, 0, 0, 0};
  glm::vec3 ScaleB{1.0f};

  static void Describe(data::Fields<PoseBlend>& f);
};

// A quiet sway of one bone: angle(t) = Angle * sin(2 pi (t / Period + Phase)) degrees about the
// bone's local Axis, and the same sine times Offset added to its local position.
struct IdleMotion {
  Ref<Transform> Bone;
  glm::vec3 Axis{1, 0, 0};
  float Angle = 1.5f;
  glm::vec3 Offset{0.0f};
  float Period = 3.0f;
  float Phase = 0.0f;

  static void Describe(data::Fields<IdleMotion>& f);
};

class Animator : public Component {
 public:
  std::vector<AnimatorParameter> Parameters;
  std::vector<PoseBlend> Blends;
  std::vector<IdleMotion> Idle;
  float Speed = 1.0f;

  // The stable id of a parameter name (32-bit FNV-1a).
  static constexpr int StringToHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) {
      h ^= static_cast<uint8_t>(c);
      h *= 16777619u;
    }
    return static_cast<int>(h);
  }

  // Declares a parameter from code (scene files use "Parameters"); an existing one keeps its value.
  void AddParameter(std::string_view name, AnimatorParameterType type, float defaultValue = 0.0f);
  bool HasParameter(int id) const { return FindParameter(id) != nullptr; }
  bool HasParameter(std::string_view name) const { return HasParameter(StringToHash(name)); }
  size_t ParameterCount() const;

  // Writing a parameter that is not declared, or is of another type, logs a warning (once per
  // parameter) and changes nothing; reading one gives 0 / false.
  void SetFloat(int id, float value);
  void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }
  float GetFloat(int id) const;
  float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
  void SetInteger(int id, int value);
  void SetInteger(std::string_view name, int value) { SetInteger(StringToHash(name), value); }
  int GetInteger(int id) const;
  int GetInteger(std::string_view name) const { return GetInteger(StringToHash(name)); }
  void SetBool(int id, bool value);
  void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
  bool GetBool(int id) const;
  bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
  // A trigger stays set until reset (ResetTrigger) or consumed (ConsumeTrigger).
  void SetTrigger(int id);
  void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
  void ResetTrigger(int id);
  void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name)); }
  bool GetTrigger(int id) const;
  // Whether the trigger was set; resets it.
  bool ConsumeTrigger(int id);

  // Applies the blends and the idle motion for `dt` more seconds. The animation step calls it
  // for every active, enabled animator; tests may call it directly.
  void Evaluate(float dt);
  // Seconds of idle motion played so far (scaled by Speed).
  double IdleTime() const { return _idleTime; }

  static void Describe(data::Kind<Animator>& k);
  const char* KindName() const override { return "Animator"; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Value {
    int id;
    AnimatorParameterType type;
    float number;  // the value of every type: floats as they are, ints whole, bools 0 or 1
    std::string name;
    bool warned = false;
  };
  struct IdleBase {
    glm::vec3 position{0.0f};
    glm::quat rotation{1, 0, 0, 0};
    bool taken = false;
  };

  Value* FindParameter(int id);
  const Value* FindParameter(int id) const;
  Value* FindRaw(int id) const;  // without bringing the tables up to date
  void EnsurePrepared() const {
    if (!_prepared || Parameters.size() != _authoredParameters || Blends.size() != _blendIds.size() ||
        Idle.size() != _idleBase.size())
      Prepare();
  }
  // The parameter to write, or nullptr with a warning when it is missing or of another type.
  Value* Writable(int id, AnimatorParameterType type, const char* operation);
  void Prepare() const;
  void Declare(std::string_view name, AnimatorParameterType type, float defaultValue) const;

  // Tables derived from the authored lists, rebuilt when the lists change size (code may fill
  // Blends after creation), so reads are const.
  mutable std::vector<Value> _values;
  mutable std::vector<int> _blendIds;       // parameter id of each entry of Blends
  mutable std::vector<IdleBase> _idleBase;  // rest pose of each entry of Idle
  mutable size_t _authoredParameters = 0;  // entries of Parameters declared so far
  mutable bool _prepared = false;
  std::vector<int> _warnedMissing;          // ids already warned about
  double _idleTime = 0.0;
  AnimationSystem::Slot _slot;
  friend class AnimationSystem;
};

}  // namespace engine::anim

namespace engine::data {

template <>
struct FieldCodec<anim::AnimatorParameter> {
  static void Read(anim::AnimatorParameter& out, const json& v, LoadContext& ctx, const std::string& p);
};
template <>
struct FieldCodec<anim::PoseBlend> {
  static void Read(anim::PoseBlend& out, const json& v, LoadContext& ctx, const std::string& p);
};
template <>
struct FieldCodec<anim::IdleMotion> {
  static void Read(anim::IdleMotion& out, const json& v, LoadContext& ctx, const std::string& p);
};

}  // namespace engine::data
