#pragma once
// Small operations on transforms. The reset operations return the transform so calls chain:
// ExtensionMethods::ResetScale(ExtensionMethods::ResetPos(t)).

#include <glm/vec3.hpp>

#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace game::util {

class ExtensionMethods {
 public:
  // Distance between the world positions.
  static float GetDistanceTo(const engine::Transform& t, const engine::Transform& other);
  // (target - own world position) / its length; a target at the own position gives NaNs.
  static glm::vec3 GetDirectionTo(const engine::Transform& t, const glm::vec3& target);
  static glm::vec3 GetDirectionTo(const engine::Transform& t, const engine::Transform& target);

  // Makes `t` the parent of each object (or each component's object), keeping world poses.
  template <class T>
  static void AddChildren(engine::Transform& t, const std::vector<T*>& children) {
    static_assert(std::is_base_of_v<engine::SceneObject, T> || std::is_base_of_v<engine::Component, T>,
                  "AddChildren takes scene objects or components");
    for (T* child : children)
      if (child) child->GetTransform().SetParent(&t);
  }

  // Each child's world position to the origin; with `recursive`, every descendant's.
  static engine::Transform& ResetChildPositions(engine::Transform& t, bool recursive = false);
  // Puts each child's object on the named layer; with `recursive`, the whole subtree below. An
  // unknown layer name throws std::invalid_argument and changes nothing.
  static engine::Transform& SetChildLayers(engine::Transform& t, std::string_view layerName, bool recursive = false);

  // One component of the world position.
  static void AddX(engine::Transform& t, float x);
  static void AddY(engine::Transform& t, float y);
  static void AddZ(engine::Transform& t, float z);
  static void SetPositionX(engine::Transform& t, float x);
  static void SetPositionY(engine::Transform& t, float y);
  static void SetPositionZ(engine::Transform& t, float z);
  // One component of the local position.
  static void SetLocalPositionX(engine::Transform& t, float x);
  static void SetLocalPositionY(engine::Transform& t, float y);
  static void SetLocalPositionZ(engine::Transform& t, float z);
  // One component of the local scale.
  static void SetScaleX(engine::Transform& t, float x);
  static void SetScaleY(engine::Transform& t, float y);
  static void SetScaleZ(engine::Transform& t, float z);
  // One component of the world Euler angles (degrees).
  static void SetEulerAnglesX(engine::Transform& t, float x);
  static void SetEulerAnglesY(engine::Transform& t, float y);
  static void SetEulerAnglesZ(engine::Transform& t, float z);

  // World position to the origin.
  static engine::Transform& ResetPos(engine::Transform& t);
  // World rotation to identity.
  static engine::Transform& ResetRot(engine::Transform& t);
  // Local scale to (1, 1, 1).
  static engine::Transform& ResetScale(engine::Transform& t);
  // ResetPos, ResetRot, ResetScale.
  static engine::Transform& Reset(engine::Transform& t);
  // ResetPos, ResetRot.
  static engine::Transform& ResetPosRot(engine::Transform& t);
};

}  // namespace game::util
