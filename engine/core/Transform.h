#pragma once
// Position, rotation and scale of a scene object relative to its parent.
// Conventions: y is up, +z is forward, +x is right (as seen by a camera looking along +z);
// Euler angles are degrees applied in z, x, y order (roll, then pitch, then yaw).
// World matrices are cached and recomputed lazily when the object or an ancestor moves.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string_view>

#include "engine/core/Ref.h"

namespace engine {

class SceneObject;

glm::quat EulerToQuat(const glm::vec3& degrees);
glm::vec3 QuatToEuler(const glm::quat& q);  // degrees, each in [0, 360)

class Transform : public Object {
 public:
  explicit Transform(SceneObject& owner);

  SceneObject& Owner() const { return _owner; }

  // Hierarchy (held by the scene object; these read it).
  Transform* Parent() const;
  // Re-parents under `parent` (nullptr: a root of the object's scene). With worldPositionStays the
  // world pose is kept and the local pose recomputed; otherwise the local pose is kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int ChildCount() const;
  Transform* GetChild(int index) const;
  // Child by name, or a path of names separated by '/'; nullptr when there is none.
  Transform* Find(std::string_view path) const;
  Transform* Root();
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  bool IsChildOf(const Transform* ancestor) const;

  // Local pose.
  const glm::vec3& LocalPosition() const { return _localPosition; }
  const glm::quat& LocalRotation() const { return _localRotation; }
  const glm::vec3& LocalScale() const { return _localScale; }
  void SetLocalPosition(const glm::vec3& p);
  void SetLocalRotation(const glm::quat& q);
  void SetLocalScale(const glm::vec3& s);
  glm::vec3 LocalEulerAngles() const { return QuatToEuler(_localRotation); }
  void SetLocalEulerAngles(const glm::vec3& degrees) { SetLocalRotation(EulerToQuat(degrees)); }
  void SetLocalPose(const glm::vec3& p, const glm::quat& q);

  // World pose.
  glm::vec3 Position() const;
  glm::quat Rotation() const;
  glm::vec3 LossyScale() const;
  void SetPosition(const glm::vec3& p);
  void SetRotation(const glm::quat& q);
  void SetPositionAndRotation(const glm::vec3& p, const glm::quat& q);
  glm::vec3 EulerAngles() const { return QuatToEuler(Rotation()); }
  void SetEulerAngles(const glm::vec3& degrees) { SetRotation(EulerToQuat(degrees)); }

  glm::vec3 Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 Right() const { return Rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 Up() const { return Rotation() * glm::vec3(0, 1, 0); }

  const glm::mat4& LocalToWorldMatrix() const;
  glm::mat4 WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }

  // Points take position, rotation and scale; directions only rotation; vectors rotation and scale.
  glm::vec3 TransformPoint(const glm::vec3& p) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& p) const;
  glm::vec3 TransformDirection(const glm::vec3& d) const { return Rotation() * d; }
  glm::vec3 InverseTransformDirection(const glm::vec3& d) const { return glm::inverse(Rotation()) * d; }
  glm::vec3 TransformVector(const glm::vec3& v) const;
  glm::vec3 InverseTransformVector(const glm::vec3& v) const;

  // Rotates about a world point and axis by degrees (position and rotation both change).
  void RotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees);
  // Rotates by Euler degrees, in local space (selfSpace) or world space.
  void Rotate(const glm::vec3& degrees, bool selfSpace = true);
  void Translate(const glm::vec3& delta, bool selfSpace = true);
  void LookAt(const glm::vec3& target, const glm::vec3& worldUp = glm::vec3(0, 1, 0));

  // Bumped whenever the world pose may have changed; cheap change detection for caches.
  unsigned Version() const {
    if (_quiet != 0u) Heard();
    return _version;
  }

 private:
  friend class SceneObject;
  friend class Scene;
  // Everything about the world pose may have changed (a new parent, a new place in the tree).
  void MarkDirty();
  static constexpr unsigned kRotationChanged = 1u, kScaleChanged = 2u;
  void MarkDirty(unsigned changed);
  // Quiet: this transform and everything below it are dirty, their versions moved since anyone
  // last read them, and (kQuietTurned, kQuietScaled) their world rotations or lossy scales are
  // stale. Marking such a subtree again would change nothing anyone could see, so it is skipped.
  // Reading a version or working out a pose here ends the quiet of this transform and those above.
  static constexpr unsigned kQuietMoved = 1u, kQuietTurned = 2u, kQuietScaled = 4u;
  void Heard() const;
  // A child joined this transform: it may not be quiet.
  void ChildAdded() { Heard(); }

  SceneObject& _owner;
  glm::vec3 _localPosition{0.0f};
  glm::quat _localRotation{1, 0, 0, 0};
  glm::vec3 _localScale{1.0f};
  mutable glm::mat4 _world{1.0f};
  mutable bool _dirty = true;
  // World rotation and lossy scale as last worked out; stale whenever the matrix is.
  mutable glm::quat _rotation{1, 0, 0, 0};
  mutable glm::vec3 _lossyScale{1.0f};
  mutable bool _rotationStale = true;
  mutable bool _scaleStale = true;
  unsigned _version = 0;
  mutable unsigned _quiet = 0u;
};

}  // namespace engine
