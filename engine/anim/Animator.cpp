/*
 * Holds named parameters and turns them into bone poses. Prepare builds lookup tables from the
 * authored lists, and lookups and Evaluate bring them up to date first, so entries added from code
 * are picked up on the next use. Setters go through Writable, which checks id and type; Evaluate
 * reads the blend weights, poses the blended bones and then lays the idle sway over them. The
 * animation step runs it between OnEnable and OnDisable. The codecs at the end load the authored
 * records.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine::anim {
namespace {

constexpr double kTwoPi = 6.283185307179586;

const char* TypeName(AnimatorParameterType type) {
  const auto& names = EnumNamesOf(type);
  auto i = static_cast<size_t>(type);
  return i < names.size() ? names[i].c_str() : "?";
}

// Brings a number to the form its type keeps: 2.6 as Int becomes 3, 0.2 as Bool becomes 1, and a
// NaN or infinite Float or Int becomes 0.
float Stored(AnimatorParameterType type, float value) {
  switch (type) {
    case AnimatorParameterType::Float:
      return std::isfinite(value) ? value : 0.0f;
    case AnimatorParameterType::Int:
      return std::isfinite(value) ? std::round(value) : 0.0f;
    case AnimatorParameterType::Bool:
    case AnimatorParameterType::Trigger:
      return value != 0.0f ? 1.0f : 0.0f;
  }
  return value;
}

}  // namespace

void AnimatorParameter::Describe(data::Fields<AnimatorParameter>& f) {
  f.Field("Name", &AnimatorParameter::Name);
  f.Field("Type", &AnimatorParameter::Type);
  f.Field("Default", &AnimatorParameter::Default);
}

void PoseBlend::Describe(data::Fields<PoseBlend>& f) {
  f.Field("Bone", &PoseBlend::Bone);
  f.Field("Parameter", &PoseBlend::Parameter);
  f.Field("PositionA", &PoseBlend::PositionA);
  f.Field("RotationA", &PoseBlend::RotationA);
  f.Field("ScaleA", &PoseBlend::ScaleA);
  f.Field("PositionB", &PoseBlend::PositionB);
  f.Field("RotationB", &PoseBlend::RotationB);
  f.Field("ScaleB", &PoseBlend::ScaleB);
}

void IdleMotion::Describe(data::Fields<IdleMotion>& f) {
  f.Field("Bone", &IdleMotion::Bone);
  f.Field("Axis", &IdleMotion::Axis);
  f.Field("Angle", &IdleMotion::Angle).Range(-90.0f, 90.0f);
  f.Field("Offset", &IdleMotion::Offset);
  f.Field("Period", &IdleMotion::Period).Range(0.01f, 1000.0f);
  f.Field("Phase", &IdleMotion::Phase);
}

void Animator::Describe(data::Kind<Animator>& k) {
  k.Field("Parameters", &Animator::Parameters);
  k.Field("Blends", &Animator::Blends);
  k.Field("Idle", &Animator::Idle);
  k.Field("Speed", &Animator::Speed).Range(0.0f, 100.0f);
}

void Animator::Awake() { Prepare(); }

void Animator::OnEnable() { AnimationSystem::Of(Engine::Get()).Add(*this); }

// Only the membership ends here; idle time and rest poses stay, so enabling again resumes the sway
// at the same phase.
void Animator::OnDisable() { _slot.Leave(); }

// Can run again after a list changes size, so it adds without resetting: parameters already in the
// table keep their current values, and idle entries that remain keep their captured rest pose.
void Animator::Prepare() const {
  _prepared = true;
  _authoredParameters = Parameters.size();
  for (auto& p : Parameters) {
    if (p.Name.empty()) {
      Log::Warning("Animator on '" + Name() + "': a parameter has no name and is ignored");
      continue;
    }
    if (const Value* existing = FindRaw(StringToHash(p.Name))) {
      // The same name found again is normal on a repeat run and passes silently; two different
      // names with one hash are reported, and the first keeps the id.
      if (existing->name != p.Name)
        Log::Warning("Animator on '" + Name() + "': parameters \"" + existing->name + "\" and \"" + p.Name +
                     "\" have the same id; \"" + p.Name + "\" is ignored");
      continue;
    }
    Declare(p.Name, p.Type, p.Default);
  }
  _blendIds.resize(Blends.size());
  for (size_t i = 0; i < Blends.size(); ++i) {
    _blendIds[i] = StringToHash(Blends[i].Parameter);
    // Comes after the authored parameters, so a declared default wins over this 0, which holds the
    // bone at pose A.
    if (!FindRaw(_blendIds[i])) Declare(Blends[i].Parameter, AnimatorParameterType::Float, 0.0f);
  }
  _idleBase.resize(Idle.size());
}

void Animator::AddParameter(std::string_view name, AnimatorParameterType type, float defaultValue) {
  EnsurePrepared();
  Declare(name, type, defaultValue);
}

void Animator::Declare(std::string_view name, AnimatorParameterType type, float defaultValue) const {
  int id = StringToHash(name);
  if (FindRaw(id)) return;
  _values.push_back({id, type, Stored(type, defaultValue), std::string(name), false});
}

size_t Animator::ParameterCount() const {
  EnsurePrepared();
  return _values.size();
}

// The result points into _values, so a later Declare can move the storage and leave it dangling.
Animator::Value* Animator::FindRaw(int id) const {
  for (auto& v : _values)
    if (v.id == id) return &v;
  return nullptr;
}

Animator::Value* Animator::FindParameter(int id) {
  EnsurePrepared();
  return FindRaw(id);
}

const Animator::Value* Animator::FindParameter(int id) const {
  EnsurePrepared();
  return FindRaw(id);
}

Animator::Value* Animator::Writable(int id, AnimatorParameterType type, const char* operation) {
  // Blends added from code after creation declare their parameters here.
  EnsurePrepared();
  Value* v = FindParameter(id);
  if (!v) {
    // Setters may run every frame, so an unknown id is remembered and warned about once; a type
    // mismatch uses the flag on the value instead.
    if (std::find(_warnedMissing.begin(), _warnedMissing.end(), id) == _warnedMissing.end()) {
      _warnedMissing.push_back(id);
      Log::Warning(std::string("Animator on '") + Name() + "': " + operation + " of a parameter that does not exist (id " +
                   std::to_string(id) + ")");
    }
    return nullptr;
  }
  if (v->type != type) {
    if (!v->warned) {
      v->warned = true;
      Log::Warning(std::string("Animator on '") + Name() + "': " + operation + " of parameter \"" + v->name +
                   "\", which is a " + TypeName(v->type) + " parameter");
    }
    return nullptr;
  }
  return v;
}

void Animator::SetFloat(int id, float value) {
  if (Value* v = Writable(id, AnimatorParameterType::Float, "SetFloat")) v->number = Stored(v->type, value);
}
float Animator::GetFloat(int id) const {
  const Value* v = FindParameter(id);
  return v ? v->number : 0.0f;
}
void Animator::SetInteger(int id, int value) {
  if (Value* v = Writable(id, AnimatorParameterType::Int, "SetInteger")) v->number = static_cast<float>(value);
}
int Animator::GetInteger(int id) const {
  const Value* v = FindParameter(id);
  return v ? static_cast<int>(v->number) : 0;
}
void Animator::SetBool(int id, bool value) {
  if (Value* v = Writable(id, AnimatorParameterType::Bool, "SetBool")) v->number = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(int id) const {
  const Value* v = FindParameter(id);
  return v && v->number != 0.0f;
}
void Animator::SetTrigger(int id) {
  if (Value* v = Writable(id, AnimatorParameterType::Trigger, "SetTrigger")) v->number = 1.0f;
}
void Animator::ResetTrigger(int id) {
  if (Value* v = Writable(id, AnimatorParameterType::Trigger, "ResetTrigger")) v->number = 0.0f;
}
bool Animator::GetTrigger(int id) const { return GetBool(id); }
// Clears the trigger as it reports it, so one SetTrigger yields true once. A missing id or another
// type gives false without a warning, unlike the setters.
bool Animator::ConsumeTrigger(int id) {
  Value* v = FindParameter(id);
  if (!v || v->type != AnimatorParameterType::Trigger || v->number == 0.0f) return false;
  v->number = 0.0f;
  return true;
}

void Animator::Evaluate(float dt) {
  EnsurePrepared();
  // Written so that NaN fails the test too. With dt at 0 the blends still apply and the sway holds
  // its phase.
  if (!(dt > 0.0f) || !std::isfinite(dt)) dt = 0.0f;

  for (size_t i = 0; i < Blends.size(); ++i) {
    const PoseBlend& b = Blends[i];
    Transform* bone = b.Bone.Get();
    if (!bone) continue;
    // A parameter of 0.25 puts the bone a quarter of the way from A to B, and 1.5 counts as 1.
    float w = std::clamp(GetFloat(_blendIds[i]), 0.0f, 1.0f);
    bone->SetLocalPose(glm::mix(b.PositionA, b.PositionB, w), glm::normalize(glm::slerp(b.RotationA, b.RotationB, w)));
    bone->SetLocalScale(glm::mix(b.ScaleA, b.ScaleB, w));
  }

  // A negative Speed counts as 0, so the sway does not run backwards.
  _idleTime += static_cast<double>(dt) * std::max(0.0f, Speed);
  for (size_t i = 0; i < Idle.size(); ++i) {
    const IdleMotion& m = Idle[i];
    Transform* bone = m.Bone.Get();
    // The negated test skips a NaN Period as well as zero, which would divide by zero below.
    if (!bone || !(m.Period > 0.0f)) continue;
    bool blended = std::any_of(Blends.begin(), Blends.end(), [bone](const PoseBlend& b) { return b.Bone.Get() == bone; });
    IdleBase& base = _idleBase[i];
    if (blended) {
      // The blend has just set this bone: sway around that pose.
      base.position = bone->LocalPosition();
      base.rotation = bone->LocalRotation();
    } else if (!base.taken) {
      // The rest pose is captured once, at the first evaluation that finds the bone; taking it
      // every frame would add each sway to the last and the bone would drift.
      base.position = bone->LocalPosition();
      base.rotation = bone->LocalRotation();
      base.taken = true;
    }
    // With Period 3 and Phase 0, 0.75 s of idle time gives sin(pi/2) = 1, the full Angle and
    // Offset; at 1.5 s the bone is back at its base.
    float s = static_cast<float>(std::sin(kTwoPi * (_idleTime / m.Period + m.Phase)));
    glm::vec3 axis = glm::length(m.Axis) > 1e-6f ? glm::normalize(m.Axis) : glm::vec3(1, 0, 0);
    glm::quat sway = glm::angleAxis(glm::radians(m.Angle * s), axis);
    // Multiplying the sway on the right turns the bone about its own axis rather than its
    // parent's.
    bone->SetLocalPose(base.position + m.Offset * s, glm::normalize(base.rotation * sway));
  }
}

}  // namespace engine::anim

namespace engine::data {
namespace {
template <class T>
void ReadRecord(T& out, const json& v, LoadContext& ctx, const std::string& p) {
  // Built once per record type, on its first read, and reused by later reads of that type.
  static const std::vector<FieldInfo> fields = [] {
    std::vector<FieldInfo> f;
    Fields<T> builder(f);
    T::Describe(builder);
    return f;
  }();
  ReadFields(&out, fields, v, ctx, p);
}
}  // namespace

void FieldCodec<anim::AnimatorParameter>::Read(anim::AnimatorParameter& out, const json& v, LoadContext& ctx,
                                               const std::string& p) {
  ReadRecord(out, v, ctx, p);
  // Checked after the fields are read, so the name is judged as loaded and the error carries the
  // field's path.
  if (out.Name.empty()) throw DataError(p + "/Name", "an animator parameter needs a name");
}
void FieldCodec<anim::PoseBlend>::Read(anim::PoseBlend& out, const json& v, LoadContext& ctx, const std::string& p) {
  ReadRecord(out, v, ctx, p);
  if (out.Parameter.empty()) throw DataError(p + "/Parameter", "a pose blend needs the name of its float parameter");
}
void FieldCodec<anim::IdleMotion>::Read(anim::IdleMotion& out, const json& v, LoadContext& ctx, const std::string& p) {
  ReadRecord(out, v, ctx, p);
}

}  // namespace engine::data
