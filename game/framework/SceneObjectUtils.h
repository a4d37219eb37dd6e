#pragma once
// The walk over the active scene's hierarchy.

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

namespace game::framework {

struct SceneObjectUtils {
  // A new list of every T on active objects of the active scene: roots in scene order, each
  // root's subtree in hierarchy order (own components, then each child's subtree in order).
  // Other loaded scenes are not searched.
  template <class T>
  static std::vector<T*> Find() {
    engine::Engine* engine = engine::Engine::Current();
    engine::Scene* scene = engine ? engine->Scenes().GetActiveScene() : nullptr;
    if (!scene) return {};
    return scene->FindAll<T>(false);
  }
};

}  // namespace game::framework
