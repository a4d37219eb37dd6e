#pragma once
// A loaded scene: its name, build index and ordered root objects. Modules keep per-scene
// state (the physics world, the rope solvers) in typed extras that live and die with it.

#include <any>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/SceneObject.h"

namespace engine {

class Scene {
 public:
  Scene(std::string name, int buildIndex, std::string path = {});
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& Name() const { return _name; }
  int BuildIndex() const { return _buildIndex; }
  const std::string& Path() const { return _path; }
  // A live scene runs creation hooks; a staged one (being loaded) does not yet.
  bool IsLive() const { return _live; }

  const std::vector<std::unique_ptr<SceneObject>>& Roots() const { return _roots; }
  SceneObject* AddRoot(std::unique_ptr<SceneObject> object);
  // First root object with this name, or nullptr.
  SceneObject* FindRoot(std::string_view name) const;
  // Object by path from the roots ("System/Rope"), or nullptr.
  SceneObject* Find(std::string_view path) const;

  // Visits every object of the scene in hierarchy order (roots in order, each subtree depth first).
  template <class F>
  void ForEachObject(F&& f, bool includeInactive = true) {
    for (size_t i = 0; i < _roots.size(); ++i) _roots[i]->ForEachInHierarchy(f, includeInactive);
  }
  // Every component of type T (or derived) on active objects, in hierarchy order.
  template <class T>
  std::vector<T*> FindAll(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& r : _roots) {
      if (r->IsDestroyed()) continue;
      auto v = r->GetComponentsInChildren<T>(includeInactive);
      out.insert(out.end(), v.begin(), v.end());
    }
    return out;
  }
  template <class T>
  T* FindFirst(bool includeInactive = false) const {
    for (auto& r : _roots) {
      if (r->IsDestroyed()) continue;
      if (auto* t = r->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }

  // Per-scene module state, created on first use.
  template <class T>
  T& Extra() {
    auto it = _extras.find(typeid(T));
    if (it == _extras.end()) {
      it = _extras.emplace(typeid(T), std::make_shared<T>()).first;
      _extraOrder.push_back(it->second);
    }
    return *std::static_pointer_cast<T>(it->second);
  }
  template <class T>
  T* FindExtra() const {
    auto it = _extras.find(typeid(T));
    return it == _extras.end() ? nullptr : std::static_pointer_cast<T>(it->second).get();
  }

 private:
  friend class SceneObject;
  friend class Engine;
  friend class SceneManager;
  std::unique_ptr<SceneObject> TakeRoot(SceneObject* object);

  std::string _name;
  int _buildIndex;
  std::string _path;
  bool _live = false;
  std::vector<std::unique_ptr<SceneObject>> _roots;
  std::unordered_map<std::type_index, std::shared_ptr<void>> _extras;
  std::vector<std::shared_ptr<void>> _extraOrder;
};

}  // namespace engine
