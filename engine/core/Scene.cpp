#include "engine/core/Scene.h"

#include <algorithm>

#include "engine/core/Component.h"

namespace engine {

Scene::Scene(std::string name, int buildIndex, std::string path)
    : _name(std::move(name)), _buildIndex(buildIndex), _path(std::move(path)) {}

Scene::~Scene() {
  while (!_roots.empty()) _roots.pop_back();
  // Module state goes after the objects that used it, newest first.
  _extras.clear();
  while (!_extraOrder.empty()) _extraOrder.pop_back();
}

SceneObject* Scene::AddRoot(std::unique_ptr<SceneObject> object) {
  SceneObject* raw = object.get();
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
  SceneObject* root = FindRoot(path.substr(0, slash));
  if (!root || slash == std::string_view::npos) return root;
  Transform* t = root->GetTransform().Find(path.substr(slash + 1));
  return t ? &t->Owner() : nullptr;
}

}  // namespace engine
