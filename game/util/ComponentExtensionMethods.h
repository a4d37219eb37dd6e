#pragma once
// Small operations on components.

#include <utility>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace game::util {

class ComponentExtensionMethods {
 public:
  // Adds a new T to the component's scene object and returns it.
  template <class T, class... Args>
  static T* AddComponent(engine::Component& component, Args&&... args) {
    return component.GetSceneObject().template AddComponent<T>(std::forward<Args>(args)...);
  }
  // The first T on the component's scene object, or a new one added to it.
  template <class T>
  static T* GetOrAddComponent(engine::Component& component) {
    if (T* existing = component.GetSceneObject().template GetComponent<T>()) return existing;
    return component.GetSceneObject().template AddComponent<T>();
  }
  template <class T>
  static bool HasComponent(const engine::Component& component) {
    return component.GetSceneObject().template GetComponent<T>() != nullptr;
  }
};

}  // namespace game::util
