/*
 * Keeps an object's local position, rotation and scale, and works out its world matrix, rotation
 * and lossy scale from the parent chain only when they are read. Setters write the local values
 * and then call MarkDirty, which flags the stale caches here and in the descendants; world-space
 * setters first convert into the parent's space and go through the same local setters. The getters
 * rebuild what is stale and call Heard, which lets later changes spread down again. The hierarchy
 * itself belongs to the owning SceneObject, which every parent and child lookup goes through.
 */
#include "engine/core/Transform.h"

#include "engine/core/StructureVersion.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>

#include "engine/core/SceneObject.h"

namespace engine {

// Takes degrees. The product turns a vector about Z first, then X, then Y, and QuatToEuler relies
// on this order to read the angles back.
glm::quat EulerToQuat(const glm::vec3& d) {
  glm::vec3 r = glm::radians(d);
  glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  return qy * qx * qz;
}

glm::vec3 QuatToEuler(const glm::quat& qIn) {
  glm::quat q = glm::normalize(qIn);
  glm::mat3 m = glm::mat3_cast(q);
  // m = Ry * Rx * Rz; m[col][row]. Row 1, col 2 = -sin(x).
  float sx = -m[2][1];
  // Rounding can push the value just past 1, where asin returns NaN.
  sx = glm::clamp(sx, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold roll into yaw.
    y = std::atan2(-m[0][2], m[0][0]);
    // Near ±90° of pitch only the sum or difference of yaw and roll can be recovered: (90, 30, 10)
    // comes back as (90, 20, 0), the same orientation.
    z = 0.0f;
  }
  // Maps an angle into [0, 360): -30 becomes 330, and values within 1e-4 of a full turn become 0,
  // so rounding noise around zero does not show as 360.
  auto wrap = [](float deg) {
    deg = std::fmod(deg, 360.0f);
    if (deg < 0) deg += 360.0f;
    if (deg >= 360.0f - 1e-4f) deg = 0.0f;
    return deg;
  };
  return {wrap(glm::degrees(x)), wrap(glm::degrees(y)), wrap(glm::degrees(z))};
}

Transform::Transform(SceneObject& owner) : Object(owner.Life()), _owner(owner) {}

Transform* Transform::Parent() const {
  SceneObject* p = _owner.Parent();
  return p ? &p->GetTransform() : nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  _owner.SetParent(parent ? &parent->Owner() : nullptr, worldPositionStays);
}

int Transform::ChildCount() const { return static_cast<int>(_owner.Children().size()); }

Transform* Transform::GetChild(int index) const {
  auto& c = _owner.Children();
  if (index < 0 || index >= static_cast<int>(c.size())) return nullptr;
  return &c[static_cast<size_t>(index)]->GetTransform();
}

// Matches one name per level among direct children, the first match winning. An empty path returns
// this transform, and a trailing slash is ignored: "a/" finds the same child as "a".
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    const Transform* next = nullptr;
    for (auto& child : cur->_owner.Children()) {
      if (child->Name() == part) {
        next = &child->GetTransform();
        break;
      }
    }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Transform*>(cur);
}

Transform* Transform::Root() {
  Transform* t = this;
  while (Transform* p = t->Parent()) t = p;
  return t;
}

int Transform::GetSiblingIndex() const { return _owner.SiblingIndex(); }
void Transform::SetSiblingIndex(int index) { _owner.SetSiblingIndex(index); }

// A transform counts as a child of itself; a null ancestor gives false.
bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->Parent())
    if (t == ancestor) return true;
  return false;
}

void Transform::MarkDirty() { MarkDirty(kRotationChanged | kScaleChanged); }

void Transform::MarkDirty(unsigned changed) {
  // Advances even when the call returns early below.
  ++detail::gTransformEpoch;
  const unsigned needed = kQuietMoved | ((changed & kRotationChanged) ? kQuietTurned : 0u) |
                          ((changed & kScaleChanged) ? kQuietScaled : 0u);
  // These bits say the subtree was already told of such a change and no cache in it was rebuilt
  // since. After two SetLocalPosition calls with no read between, the second stops here and leaves
  // the versions alone.
  if ((_quiet & needed) == needed) return;
  ++_version;
  // The world rotation is the product of the local rotations above and here, the lossy scale that
  // of the local scales: a move alone leaves both as they were.
  if (changed & kRotationChanged) _rotationStale = true;
  if (changed & kScaleChanged) _scaleStale = true;
  // Children are dirty already whenever this is (dirtiness spreads downward at once), but their
  // versions must still move.
  _dirty = true;
  unsigned quiet = kQuietMoved | (_rotationStale ? kQuietTurned : 0u) | (_scaleStale ? kQuietScaled : 0u);
  for (auto& child : _owner.Children()) {
    Transform& t = child->GetTransform();
    t.MarkDirty(changed);
    // A bit survives only if every child has it too. If a child's rotation was read while this
    // one's stayed stale, a move leaves the child without kQuietTurned, so the next turn here must
    // still go down.
    quiet &= t._quiet;
  }
  _quiet = quiet;
}

// Must clear the ancestors as well, or a later change above would stop at its early return and
// never reach the cache being rebuilt. It can stop at the first zero because everything above that
// is zero already.
void Transform::Heard() const {
  for (const Transform* t = this; t != nullptr && t->_quiet != 0u; t = t->Parent()) t->_quiet = 0u;
}

void Transform::SetLocalPosition(const glm::vec3& p) {
  _localPosition = p;
  MarkDirty(0u);
}
void Transform::SetLocalRotation(const glm::quat& q) {
  _localRotation = glm::normalize(q);
  MarkDirty(kRotationChanged);
}
void Transform::SetLocalScale(const glm::vec3& s) {
  _localScale = s;
  MarkDirty(kScaleChanged);
}
void Transform::SetLocalPose(const glm::vec3& p, const glm::quat& q) {
  _localPosition = p;
  _localRotation = glm::normalize(q);
  MarkDirty(kRotationChanged);
}

// Scale applies first, then rotation, then translation: with scale 2, a 90° turn about Y and
// position (5, 0, 0), the point (1, 0, 0) lands on (5, 0, -2).
const glm::mat4& Transform::LocalToWorldMatrix() const {
  if (_dirty) {
    if (_quiet != 0u) Heard();
    glm::mat4 local = glm::translate(glm::mat4(1.0f), _localPosition) * glm::mat4_cast(_localRotation) *
                      glm::scale(glm::mat4(1.0f), _localScale);
    Transform* p = Parent();
    _world = p ? p->LocalToWorldMatrix() * local : local;
    _dirty = false;
  }
  return _world;
}

glm::vec3 Transform::Position() const { return glm::vec3(LocalToWorldMatrix()[3]); }

glm::quat Transform::Rotation() const {
  // Kept until this transform or one above it changes (MarkDirty reaches every descendant).
  if (_rotationStale) {
    if (_quiet != 0u) Heard();
    glm::quat q = _localRotation;
    for (Transform* p = Parent(); p; p = p->Parent()) q = p->_localRotation * q;
    _rotation = glm::normalize(q);
    _rotationStale = false;
  }
  return _rotation;
}

// A per-axis product of local scales that takes no account of rotations between the levels.
glm::vec3 Transform::LossyScale() const {
  if (_scaleStale) {
    if (_quiet != 0u) Heard();
    glm::vec3 s = _localScale;
    for (Transform* p = Parent(); p; p = p->Parent()) s *= p->_localScale;
    _lossyScale = s;
    _scaleStale = false;
  }
  return _lossyScale;
}

void Transform::SetPosition(const glm::vec3& p) {
  Transform* parent = Parent();
  SetLocalPosition(parent ? parent->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const glm::quat& q) {
  Transform* parent = Parent();
  SetLocalRotation(parent ? glm::inverse(parent->Rotation()) * q : q);
}

// Both values are converted before one SetLocalPose, so the subtree is marked once instead of
// twice.
void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& q) {
  Transform* parent = Parent();
  if (parent) {
    SetLocalPose(parent->InverseTransformPoint(p), glm::inverse(parent->Rotation()) * q);
  } else {
    SetLocalPose(p, q);
  }
}

glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
  return glm::vec3(LocalToWorldMatrix() * glm::vec4(p, 1.0f));
}
// Needs an invertible world matrix, so no scale on the chain may be 0.
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(glm::inverse(LocalToWorldMatrix()) * glm::vec4(p, 1.0f));
}
// With w = 0 the translation drops out, while rotation and scale still apply.
glm::vec3 Transform::TransformVector(const glm::vec3& v) const {
  return glm::vec3(LocalToWorldMatrix() * glm::vec4(v, 0.0f));
}
glm::vec3 Transform::InverseTransformVector(const glm::vec3& v) const {
  return glm::vec3(glm::inverse(LocalToWorldMatrix()) * glm::vec4(v, 0.0f));
}

void Transform::RotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees) {
  if (glm::length(axis) < 1e-9f) return;
  glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
  // The offset from the pivot is turned, then added back: 90° about Y around the origin takes (1,
  // 0, 0) to (0, 0, -1).
  glm::vec3 pos = point + q * (Position() - point);
  SetPositionAndRotation(pos, q * Rotation());
}

void Transform::Rotate(const glm::vec3& degrees, bool selfSpace) {
  glm::quat e = EulerToQuat(degrees);
  if (selfSpace) {
    // Multiplying on the right turns about the object's own axes; the other branch multiplies on
    // the left, for world axes.
    SetLocalRotation(_localRotation * e);
  } else {
    SetRotation(e * Rotation());
  }
}

void Transform::Translate(const glm::vec3& delta, bool selfSpace) {
  SetPosition(Position() + (selfSpace ? TransformDirection(delta) : delta));
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
  glm::vec3 dir = target - Position();
  if (glm::length(dir) < 1e-9f) return;
  dir = glm::normalize(dir);
  glm::vec3 up = worldUp;
  // An up vector almost parallel to the view direction makes the cross product below vanish.
  // Looking straight up with +Y as up, +Z takes over and right becomes (-1, 0, 0).
  if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = glm::vec3(0, 0, 1);
  // Columns of the rotation: right, up, forward with forward = +z.
  glm::vec3 right = glm::normalize(glm::cross(up, dir));
  glm::vec3 newUp = glm::cross(dir, right);
  glm::mat3 m(right, newUp, dir);
  SetRotation(glm::quat_cast(m));
}

}  // namespace engine
