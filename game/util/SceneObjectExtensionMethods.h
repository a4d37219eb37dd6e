#pragma once
// Small operations on scene objects.

#include "engine/core/SceneObject.h"

namespace game::util {

class SceneObjectExtensionMethods {
 public:
  // The object's first T, or a new T added to it when it has none.
  template <class T>
  static T* GetOrAddComponent(engine::SceneObject& object) {
    if (T* existing = object.GetComponent<T>()) return existing;
    return object.AddComponent<T>();
  }
  template <class T>
  static bool HasComponent(const engine::SceneObject& object) {
    return object.GetComponent<T>() != nullptr;
  }
  // Destroys every child object (gone at the end of the frame). The children are listed first.
  static void DestroyChildrens(engine::SceneObject& object);
  // Makes every child of `from` a child of `to`, keeping their world poses. The children are listed first.
  static void MoveChildrens(engine::SceneObject& from, engine::SceneObject& to);
};

}  // namespace game::util
