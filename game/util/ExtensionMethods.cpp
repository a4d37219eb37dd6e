/*
 * Edits transforms by reading a vector, changing it and writing it back through the transform's
 * own setters. The child operations share ForEachChild, which walks the hierarchy, and the
 * single-axis setters share With, which replaces one component of a copy. Nothing is kept between
 * calls, so each result depends only on the arguments and the transform's current state.
 */
#include "game/util/ExtensionMethods.h"

#include <glm/geometric.hpp>

#include <stdexcept>
#include <string>

#include "engine/core/Layers.h"

namespace game::util {

namespace {

// Visits a parent before its own children. ResetChildPositions relies on this: a child placed at
// the world origin first would be carried off again when its parent moved afterwards. The child
// count is read anew on each pass, so `f` must not add, remove or reparent children.
template <class F>
void ForEachChild(engine::Transform& t, bool recursive, F&& f) {
  for (int i = 0; i < t.ChildCount(); ++i) {
    engine::Transform* child = t.GetChild(i);
    f(*child);
    if (recursive) ForEachChild(*child, true, f);
  }
}

// Takes the vector by value, so the caller's stays as it was: With<1> on (4, 5, 6) with 9 gives
// (4, 9, 6). Axis must be 0, 1 or 2.
template <int Axis>
glm::vec3 With(glm::vec3 v, float value) {
  v[Axis] = value;
  return v;
}

}  // namespace

float ExtensionMethods::GetDistanceTo(const engine::Transform& t, const engine::Transform& other) {
  return glm::distance(t.Position(), other.Position());
}

glm::vec3 ExtensionMethods::GetDirectionTo(const engine::Transform& t, const glm::vec3& target) {
  const glm::vec3 d = target - t.Position();
  return d / glm::length(d);
}

glm::vec3 ExtensionMethods::GetDirectionTo(const engine::Transform& t, const engine::Transform& target) {
  return GetDirectionTo(t, target.Position());
}

engine::Transform& ExtensionMethods::ResetChildPositions(engine::Transform& t, bool recursive) {
  ForEachChild(t, recursive, [](engine::Transform& child) { child.SetPosition(glm::vec3(0.0f)); });
  return t;
}

engine::Transform& ExtensionMethods::SetChildLayers(engine::Transform& t, std::string_view layerName, bool recursive) {
  const int layer = engine::Layers::NameToLayer(layerName);
  // Checked before the walk, so a wrong name cannot leave only part of the hierarchy on a new
  // layer.
  if (layer < 0) throw std::invalid_argument("SetChildLayers: there is no layer named \"" + std::string(layerName) + "\"");
  // The walk starts at the children, so the object of `t` itself keeps its layer.
  ForEachChild(t, recursive, [layer](engine::Transform& child) { child.Owner().SetLayer(layer); });
  return t;
}

// The offset runs along the world axis, whatever way the transform is turned.
void ExtensionMethods::AddX(engine::Transform& t, float x) { t.SetPosition(t.Position() + glm::vec3(x, 0, 0)); }
void ExtensionMethods::AddY(engine::Transform& t, float y) { t.SetPosition(t.Position() + glm::vec3(0, y, 0)); }
void ExtensionMethods::AddZ(engine::Transform& t, float z) { t.SetPosition(t.Position() + glm::vec3(0, 0, z)); }

void ExtensionMethods::SetPositionX(engine::Transform& t, float x) { t.SetPosition(With<0>(t.Position(), x)); }
void ExtensionMethods::SetPositionY(engine::Transform& t, float y) { t.SetPosition(With<1>(t.Position(), y)); }
void ExtensionMethods::SetPositionZ(engine::Transform& t, float z) { t.SetPosition(With<2>(t.Position(), z)); }

void ExtensionMethods::SetLocalPositionX(engine::Transform& t, float x) { t.SetLocalPosition(With<0>(t.LocalPosition(), x)); }
void ExtensionMethods::SetLocalPositionY(engine::Transform& t, float y) { t.SetLocalPosition(With<1>(t.LocalPosition(), y)); }
void ExtensionMethods::SetLocalPositionZ(engine::Transform& t, float z) { t.SetLocalPosition(With<2>(t.LocalPosition(), z)); }

void ExtensionMethods::SetScaleX(engine::Transform& t, float x) { t.SetLocalScale(With<0>(t.LocalScale(), x)); }
void ExtensionMethods::SetScaleY(engine::Transform& t, float y) { t.SetLocalScale(With<1>(t.LocalScale(), y)); }
void ExtensionMethods::SetScaleZ(engine::Transform& t, float z) { t.SetLocalScale(With<2>(t.LocalScale(), z)); }

void ExtensionMethods::SetEulerAnglesX(engine::Transform& t, float x) { t.SetEulerAngles(With<0>(t.EulerAngles(), x)); }
void ExtensionMethods::SetEulerAnglesY(engine::Transform& t, float y) { t.SetEulerAngles(With<1>(t.EulerAngles(), y)); }
void ExtensionMethods::SetEulerAnglesZ(engine::Transform& t, float z) { t.SetEulerAngles(With<2>(t.EulerAngles(), z)); }

engine::Transform& ExtensionMethods::ResetPos(engine::Transform& t) {
  t.SetPosition(glm::vec3(0.0f));
  return t;
}

engine::Transform& ExtensionMethods::ResetRot(engine::Transform& t) {
  // The glm constructor takes w first, so this is the identity rotation.
  t.SetRotation(glm::quat(1, 0, 0, 0));
  return t;
}

engine::Transform& ExtensionMethods::ResetScale(engine::Transform& t) {
  // Only the local scale is set, so a scaled parent still affects the object's final size.
  t.SetLocalScale(glm::vec3(1.0f));
  return t;
}

engine::Transform& ExtensionMethods::Reset(engine::Transform& t) { return ResetScale(ResetRot(ResetPos(t))); }

engine::Transform& ExtensionMethods::ResetPosRot(engine::Transform& t) { return ResetRot(ResetPos(t)); }

}  // namespace game::util
