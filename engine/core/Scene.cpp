/*
 * Holds a scene's root objects and keeps its per-kind component lists in creation order. A list is
 * built from the tree when its kind is first asked for; after that, ListComponent and
 * UnlistComponent update it as components come and go. Each component's listedIn names the scene
 * that lists it, which keeps it out of two scenes' lists at once.
 */
#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/Component.h"

namespace engine {

Scene::Scene(std::string name, int buildIndex, std::string path)
    : _name(std::move(name)), _buildIndex(buildIndex), _path(std::move(path)) {}

namespace detail {
// Numbers are shared by all scenes, so one scene's _kinds can have null gaps for kinds only others
// were asked about.
size_t NextKindIndex() {
  static size_t next = 0;
  return next++;
}
}  // namespace detail

Scene::~Scene() {
  // From here UnlistComponent skips searching the lists, which are about to go anyway.
  _closing = true;
  BumpStructure();
  while (!_roots.empty()) _roots.pop_back();
  // Module state goes after the objects that used it, newest first.
  _extras.clear();
  while (!_extraOrder.empty()) _extraOrder.pop_back();
}

void Scene::BuildKind(size_t index, MatchFn matches) {
  if (index >= _kinds.size()) _kinds.resize(index + 1);
  auto list = std::make_unique<KindList>();
  list->matches = matches;
  // Components not yet listed here are passed over; ListComponent adds them when they join, so
  // none appears twice.
  ForEachObject([&](SceneObject& o) {
    for (auto& c : o._components)
      if (c->_core.listedIn == this)
        if (void* t = matches(c.get())) list->items.push_back({c.get(), t});
  });
  std::stable_sort(list->items.begin(), list->items.end(), [](const detail::KindItem& a, const detail::KindItem& b) {
    return a.component->_core.creationOrder < b.component->_core.creationOrder;
  });
  _kinds[index] = std::move(list);
}

void Scene::ListComponent(Component* c) {
  BumpStructure();
  if (c->_core.listedIn == this) return;
  if (c->_core.listedIn) c->_core.listedIn->UnlistComponent(c);
  c->_core.listedIn = this;
  for (auto& list : _kinds) {
    if (!list) continue;
    void* t = list->matches(c);
    if (!t) continue;
    auto& items = list->items;
    // Appending keeps creation order, but for a component that moves in from another scene.
    auto at = items.end();
    while (at != items.begin() && (at - 1)->component->_core.creationOrder > c->_core.creationOrder) --at;
    // With orders 2, 5, 9 in the list, a component of order 4 lands before 5.
    items.insert(at, {c, t});
  }
}

void Scene::UnlistComponent(Component* c) {
  BumpStructure();
  if (c->_core.listedIn != this) return;
  c->_core.listedIn = nullptr;
  if (_closing) return;
  for (auto& list : _kinds) {
    if (!list) continue;
    auto& items = list->items;
    for (size_t i = items.size(); i-- > 0;)
      if (items[i].component == c) {
        items.erase(items.begin() + static_cast<long>(i));
        break;
      }
  }
}

SceneObject* Scene::AddRoot(std::unique_ptr<SceneObject> object) {
  SceneObject* raw = object.get();
  BumpStructure();
  // Read before SetSceneRecursive overwrites _scene. An object that already had a scene is not
  // woken here; SetParent does that after placing it.
  bool wasDetached = raw->_scene == nullptr;
  raw->_parent = nullptr;
  raw->SetSceneRecursive(this);
  _roots.push_back(std::move(object));
  raw->GetTransform().MarkDirty();
  if (wasDetached) {
    raw->PropagateActiveQuiet(true);
    raw->WakeSubtree();
  }
  return raw;
}

std::unique_ptr<SceneObject> Scene::TakeRoot(SceneObject* object) {
  auto it = std::find_if(_roots.begin(), _roots.end(), [object](auto& r) { return r.get() == object; });
  if (it == _roots.end()) return nullptr;
  auto self = std::move(*it);
  _roots.erase(it);
  return self;
}

SceneObject* Scene::FindRoot(std::string_view name) const {
  for (auto& r : _roots)
    if (!r->IsDestroyed() && r->Name() == name) return r.get();
  return nullptr;
}

SceneObject* Scene::Find(std::string_view path) const {
  auto slash = path.find('/');
  // For "System/Rope" the root is "System" and its transform looks up "Rope". Without a slash,
  // substr takes the whole path.
  SceneObject* root = FindRoot(path.substr(0, slash));
  if (!root || slash == std::string_view::npos) return root;
  Transform* t = root->GetTransform().Find(path.substr(slash + 1));
  return t ? &t->Owner() : nullptr;
}

}  // namespace engine
