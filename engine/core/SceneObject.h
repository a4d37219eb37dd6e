#pragma once
// A named node of a scene: a transform, ordered components and ordered children.
// The scene owns its roots; an object owns its components and children.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/KindCast.h"
#include "engine/core/Ref.h"
#include "engine/core/StructureVersion.h"
#include "engine/core/Transform.h"

namespace engine {

class Component;
class Scene;

class SceneObject : public Object {
 public:
  // Creates an object in `scene` (nullptr: the active scene), as a root or under `parent`.
  static SceneObject* Create(std::string name, Transform* parent = nullptr, Scene* scene = nullptr);

  explicit SceneObject(std::string name);
  ~SceneObject() override;

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  const std::string& Tag() const { return _tag; }
  void SetTag(std::string tag) {
    _tag = std::move(tag);
    ++detail::gStructureVersion;
  }
  int Layer() const { return _layer; }
  void SetLayer(int layer) {
    _layer = layer;
    ++detail::gStructureVersion;
  }

  Transform& GetTransform() { return _transform; }
  const Transform& GetTransform() const { return _transform; }
  Scene* GetScene() const { return _scene; }

  // Active flags.
  bool ActiveSelf() const { return _activeSelf; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);

  // Hierarchy.
  SceneObject* Parent() const { return _parent; }
  const std::vector<std::unique_ptr<SceneObject>>& Children() const { return _children; }
  void SetParent(SceneObject* parent, bool worldPositionStays = true);
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  std::string Path() const;  // names from the root, joined by '/'

  // Components, in the order they were added.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  Component* AddComponent(std::unique_ptr<Component> component);
  // Appends a detached object (built outside any scene) as the last child, keeping its local pose.
  SceneObject* AddChild(std::unique_ptr<SceneObject> child);
  const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

  // First component of type T (or derived from T) on this object, skipping destroyed ones.
  template <class T>
  T* GetComponent() const {
    for (auto& c : _components)
      if (!c->IsDestroyed())
        if (auto* t = KindCast<T>(c.get())) return t;
    return nullptr;
  }
  // Exact type only.
  template <class T>
  T* GetComponentExact() const {
    for (auto& c : _components) {
      const Component& ref = *c;
      if (!ref.IsDestroyed() && typeid(ref) == typeid(T)) return static_cast<T*>(c.get());
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : _components)
      if (!c->IsDestroyed())
        if (auto* t = KindCast<T>(c.get())) out.push_back(t);
    return out;
  }
  // Depth first: own components, then each child's subtree in sibling order. Without
  // includeInactive, inactive objects (and their subtrees) are skipped, this one included.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    return FindBelow<T>(includeInactive);
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    if (includeInactive || ActiveInHierarchy()) CollectBelow<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->_parent)
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }

  // Visits this object and every descendant depth first (own first, then children in order).
  template <class F>
  void ForEachInHierarchy(F&& f, bool includeInactive = true) {
    if (!includeInactive && !_activeSelf) return;
    f(*this);
    for (size_t i = 0; i < _children.size(); ++i) _children[i]->ForEachInHierarchy(f, includeInactive);
  }

 private:
  friend class Scene;
  friend class Engine;
  friend class Component;

  template <class T>
  T* FindBelow(bool includeInactive) const {
    if (auto* t = GetComponent<T>()) return t;
    for (auto& child : _children) {
      if (child->IsDestroyed() || (!includeInactive && !child->_activeSelf)) continue;
      if (auto* t = child->FindBelow<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  template <class T>
  void CollectBelow(std::vector<T*>& out, bool includeInactive) const {
    for (auto& c : _components)
      if (!c->IsDestroyed())
        if (auto* t = KindCast<T>(c.get())) out.push_back(t);
    for (auto& child : _children) {
      if (child->IsDestroyed() || (!includeInactive && !child->_activeSelf)) continue;
      child->CollectBelow<T>(out, includeInactive);
    }
  }

  void Attach(std::unique_ptr<Component> c);
  // Called when this object's active-in-hierarchy may have changed.
  void PropagateActive(bool parentActive);
  void PropagateActiveQuiet(bool parentActive);
  void MarkDestroyedRecursive();
  bool IsLive() const;
  void SetSceneRecursive(Scene* scene);
  // Runs creation hooks of components that have not had them, where the subtree is active.
  void WakeSubtree();
  std::unique_ptr<SceneObject> Detach();

  std::string _name;
  std::string _tag = "Untagged";
  int _layer = 0;
  bool _activeSelf = true;
  bool _activeCached = true;  // active in hierarchy, as last propagated
  Transform _transform;
  Scene* _scene = nullptr;
  SceneObject* _parent = nullptr;
  std::vector<std::unique_ptr<SceneObject>> _children;
  std::vector<std::unique_ptr<Component>> _components;
  bool _destroyQueued = false;
};

template <class T>
T* Component::GetComponent() const {
  return _core.object->GetComponent<T>();
}

}  // namespace engine
