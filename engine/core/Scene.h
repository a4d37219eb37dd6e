#pragma once
// A loaded scene: its name, build index and ordered root objects. Modules keep per-scene
// state (the physics world, the rope solvers) in typed extras that live and die with it.

#include <any>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/KindCast.h"
#include "engine/core/SceneObject.h"

namespace engine {

namespace detail {
size_t NextKindIndex();
// A dense index per component kind asked about, the key of a scene's kind lists.
template <class T>
size_t KindIndex() {
  static const size_t index = NextKindIndex();
  return index;
}

struct KindItem {
  Component* component;
  void* asKind;  // the same component as the list's kind (its T part)
};
}  // namespace detail

// The components of one kind in a scene, in creation order, skipping destroyed ones. A view of
// the scene's own list: valid until the scene's components change.
template <class T>
class KindView {
 public:
  class Iterator {
   public:
    Iterator(const detail::KindItem* at, const detail::KindItem* end) : _at(at), _end(end) { Skip(); }
    T* operator*() const { return static_cast<T*>(_at->asKind); }
    Iterator& operator++() {
      ++_at;
      Skip();
      return *this;
    }
    bool operator!=(const Iterator& o) const { return _at != o._at; }
    bool operator==(const Iterator& o) const { return _at == o._at; }

   private:
    void Skip() {
      while (_at != _end && _at->component->IsDestroyed()) ++_at;
    }
    const detail::KindItem* _at;
    const detail::KindItem* _end;
  };
  explicit KindView(const std::vector<detail::KindItem>* items) : _items(items) {}
  Iterator begin() const { return {_items->data(), _items->data() + _items->size()}; }
  Iterator end() const { return {_items->data() + _items->size(), _items->data() + _items->size()}; }
  bool empty() const { return begin() == end(); }
  // The first live one, or nullptr.
  T* First() const {
    auto it = begin();
    return it == end() ? nullptr : *it;
  }

 private:
  const std::vector<detail::KindItem>* _items;
};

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

  // Every component of kind T (or derived) in this scene, on active and inactive objects, in
  // creation order. The scene keeps the list as components join and leave it, so asking costs
  // no search; the first question about a kind builds its list from the tree once.
  template <class T>
  KindView<T> ComponentsOfKind() {
    size_t index = detail::KindIndex<T>();
    if (index >= _kinds.size() || !_kinds[index]) BuildKind(index, &Matches<T>);
    return KindView<T>(&_kinds[index]->items);
  }
  // Bumped whenever the scene's components or hierarchy change (components added or removed,
  // objects added, moved, reordered or removed); caches built over the tree compare it.
  static unsigned long long StructureVersion() { return detail::gStructureVersion; }
  static void BumpStructure() { ++detail::gStructureVersion; }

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
  friend class Component;
  std::unique_ptr<SceneObject> TakeRoot(SceneObject* object);

  using MatchFn = void* (*)(Component*);
  template <class T>
  static void* Matches(Component* c) {
    return KindCast<T>(c);
  }
  struct KindList {
    MatchFn matches;
    std::vector<detail::KindItem> items;
  };
  void BuildKind(size_t index, MatchFn matches);
  // A component joins or leaves this scene's kind lists.
  void ListComponent(Component* c);
  void UnlistComponent(Component* c);

  std::string _name;
  int _buildIndex;
  std::string _path;
  bool _live = false;
  std::vector<std::unique_ptr<SceneObject>> _roots;
  std::vector<std::unique_ptr<KindList>> _kinds;
  bool _closing = false;
  std::unordered_map<std::type_index, std::shared_ptr<void>> _extras;
  std::vector<std::shared_ptr<void>> _extraOrder;
};

}  // namespace engine
