/*
 * Maintains the object tree: creation, parenting, activation, component attachment and destruction
 * marks. Parents own their children and scenes own the roots, so a move takes the owning pointer
 * out with Detach and puts it in the new place. Active state has two forms: ActiveInHierarchy
 * walks up the parents, while _activeCached holds the last state passed down and shows whether
 * components must be told of a change. Hooks run only in live scenes, through PropagateActive,
 * WakeSubtree and Attach.
 */
#include "engine/core/SceneObject.h"

#include <algorithm>
#include <cassert>

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

namespace engine {

SceneObject* SceneObject::Create(std::string name, Transform* parent, Scene* scene) {
  auto obj = std::make_unique<SceneObject>(std::move(name));
  SceneObject* raw = obj.get();
  // With a parent, the scene argument is ignored and the parent's scene is used. The new object
  // has no components or children yet, so there is nothing to wake.
  if (parent) {
    SceneObject& p = parent->Owner();
    raw->_scene = p._scene;
    raw->_parent = &p;
    raw->_activeCached = p.ActiveInHierarchy();
    p._children.push_back(std::move(obj));
    p.GetTransform().ChildAdded();
    Scene::BumpStructure();
  } else {
    if (!scene) {
      Engine* e = Engine::Current();
      assert(e && "SceneObject::Create without a scene needs a running Engine with an active scene");
      scene = e->Scenes().GetActiveScene();
      if (!scene) scene = &e->Scenes().CreateScene("Untitled");
    }
    scene->AddRoot(std::move(obj));
  }
  return raw;
}

SceneObject::SceneObject(std::string name) : _name(std::move(name)), _transform(*this) {}

SceneObject::~SceneObject() {
  // Children first, then components, each in reverse order of creation.
  while (!_children.empty()) _children.pop_back();
  while (!_components.empty()) _components.pop_back();
}

bool SceneObject::ActiveInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->_parent)
    if (!o->_activeSelf) return false;
  return !IsDestroyed();
}

bool SceneObject::IsLive() const { return _scene && _scene->_live && !IsDestroyed(); }

void SceneObject::SetActive(bool active) {
  if (_activeSelf == active) return;
  _activeSelf = active;
  PropagateActive(_parent ? _parent->ActiveInHierarchy() : true);
}

void SceneObject::PropagateActive(bool parentActive) {
  bool now = parentActive && _activeSelf && !IsDestroyed();
  bool was = _activeCached;
  // Stored before any hook runs, so a hook that calls SetActive starts from the new state, and the
  // loop below can notice the change.
  _activeCached = now;
  if (IsLive() && now != was) {
    if (now) {
      // Indexed rather than iterated, because a hook may add components and make the vector
      // reallocate.
      for (size_t i = 0; i < _components.size(); ++i) {
        Component* c = _components[i].get();
        if (c->IsDestroyed()) continue;
        if (!c->_core.awoken) c->RunAwake();
        c->RefreshEnabled();
        if (!_activeCached) return;  // a hook deactivated us again
      }
    } else {
      for (size_t i = 0; i < _components.size(); ++i) {
        Component* c = _components[i].get();
        c->StopAllTasks();
        c->RefreshEnabled();
      }
    }
  }
  for (size_t i = 0; i < _children.size(); ++i) _children[i]->PropagateActive(now);
}

// Components already awoken only get RefreshEnabled, so running this again over a subtree that was
// awake does not wake it twice.
void SceneObject::WakeSubtree() {
  if (!IsLive()) return;
  // Things get parented onto objects mid-level (a rope head onto a limb's point): room for a
  // couple more children, made while the scene goes live, spares the heap then.
  if (_children.capacity() < _children.size() + 2) _children.reserve(_children.size() + 2);
  _activeCached = ActiveInHierarchy();
  if (_activeCached) {
    for (size_t i = 0; i < _components.size(); ++i) {
      Component* c = _components[i].get();
      if (c->IsDestroyed()) continue;
      if (!c->_core.awoken) c->RunAwake();
      c->RefreshEnabled();
    }
  }
  for (size_t i = 0; i < _children.size(); ++i) _children[i]->WakeSubtree();
}

// Hands ownership to the caller; dropping the result destroys the object. _scene and the component
// lists stay as they were until the object is placed again. Returns null when neither a parent nor
// a scene's root list holds it.
std::unique_ptr<SceneObject> SceneObject::Detach() {
  Scene::BumpStructure();
  if (_parent) {
    auto& siblings = _parent->_children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& c) { return c.get() == this; });
    assert(it != siblings.end());
    std::unique_ptr<SceneObject> self = std::move(*it);
    siblings.erase(it);
    _parent = nullptr;
    return self;
  }
  if (_scene) return _scene->TakeRoot(this);
  return nullptr;
}

void SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
  if (parent == _parent) return;
  assert(!(parent && parent->GetTransform().IsChildOf(&_transform)) &&
         "SetParent: an object cannot become a child of its own descendant");
  // Taken while the old parent is still linked, as the world values depend on it.
  glm::vec3 worldPos = _transform.Position();
  glm::quat worldRot = _transform.Rotation();
  glm::vec3 worldScale = _transform.LossyScale();
  // Unparenting keeps the object in its current scene, as a root.
  Scene* targetScene = parent ? parent->_scene : _scene;
  std::unique_ptr<SceneObject> self = Detach();
  if (!self) return;
  if (parent) {
    _parent = parent;
    parent->_children.push_back(std::move(self));
    parent->GetTransform().ChildAdded();
    if (_scene != targetScene) SetSceneRecursive(targetScene);
  } else {
    targetScene->AddRoot(std::move(self));
  }
  if (worldPositionStays) {
    _transform.SetPositionAndRotation(worldPos, worldRot);
    // Divides by the parent's size, then applies its sign: world scale 2 under a parent of -4
    // gives 2 / 4 * -1 = -0.5. The small constants make a zero parent scale divide by 1e-6 with a
    // positive sign.
    glm::vec3 parentScale = parent ? parent->GetTransform().LossyScale() : glm::vec3(1.0f);
    _transform.SetLocalScale(worldScale / glm::max(glm::abs(parentScale), glm::vec3(1e-6f)) *
                             glm::sign(parentScale + glm::vec3(1e-12f)));
  } else {
    _transform.MarkDirty();
  }
  if (IsLive()) {
    bool active = ActiveInHierarchy();
    // Compared with the cached state so hooks run only on a real change. WakeSubtree then reaches
    // components not yet awoken, such as those of an object moved in from a staged scene.
    if (active != _activeCached) PropagateActive(parent ? parent->ActiveInHierarchy() : true);
    WakeSubtree();
  }
}

void SceneObject::SetSceneRecursive(Scene* scene) {
  _scene = scene;
  for (auto& c : _components) {
    // Skipping listed components avoids needless structure bumps. ListComponent itself removes a
    // component from its old scene's lists.
    if (c->_core.listedIn == scene) continue;
    if (scene) {
      scene->ListComponent(c.get());
    } else if (c->_core.listedIn) {
      c->_core.listedIn->UnlistComponent(c.get());
    }
  }
  for (auto& child : _children) child->SetSceneRecursive(scene);
}

int SceneObject::SiblingIndex() const {
  const auto& list = _parent ? _parent->_children : _scene->Roots();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

void SceneObject::SetSiblingIndex(int index) {
  auto& list = _parent ? _parent->_children : _scene->_roots;
  int cur = SiblingIndex();
  if (cur < 0) return;
  // The index is the final position, counted after removal: moving A to 2 in A, B, C leaves B, C,
  // then inserts at the end. Out-of-range values go to the nearest end.
  index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  Scene::BumpStructure();
  auto self = std::move(list[static_cast<size_t>(cur)]);
  list.erase(list.begin() + cur);
  list.insert(list.begin() + index, std::move(self));
}

std::string SceneObject::Path() const {
  return _parent ? _parent->Path() + "/" + _name : _name;
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  Attach(std::move(component));
  return raw;
}

SceneObject* SceneObject::AddChild(std::unique_ptr<SceneObject> child) {
  SceneObject* raw = child.get();
  raw->_parent = this;
  Scene::BumpStructure();
  raw->SetSceneRecursive(_scene);
  _children.push_back(std::move(child));
  _transform.ChildAdded();
  raw->GetTransform().MarkDirty();
  // Sets the cached flags of the whole subtree without hooks, so the first hook WakeSubtree runs
  // already finds them up to date.
  raw->PropagateActiveQuiet(ActiveInHierarchy());
  raw->WakeSubtree();
  return raw;
}

void SceneObject::PropagateActiveQuiet(bool parentActive) {
  _activeCached = parentActive && _activeSelf && !IsDestroyed();
  for (auto& c : _children) c->PropagateActiveQuiet(_activeCached);
}

void SceneObject::Attach(std::unique_ptr<Component> c) {
  assert(!IsDestroyed() && "AddComponent on a destroyed object");
  Component* raw = c.get();
  raw->_core.object = this;
  _components.push_back(std::move(c));
  if (Engine* e = Engine::Current()) e->Register(raw);
  // Registered and listed before RunAwake, so the awake hook can already find the component
  // through its scene.
  if (_scene) _scene->ListComponent(raw);
  if (IsLive() && ActiveInHierarchy()) {
    raw->RunAwake();
    // The awake hook may destroy its own component. On an inactive object or in a staged scene
    // neither call happens; waking is left to PropagateActive or WakeSubtree.
    if (!raw->IsDestroyed()) raw->RefreshEnabled();
  }
}

void SceneObject::MarkDestroyedRecursive() {
  // A repeated call stops here, so components are not marked again.
  if (IsDestroyed()) return;
  _activeCached = false;
  for (auto& c : _components) c->MarkForDestroy();
  for (auto& child : _children) child->MarkDestroyedRecursive();
  // Comes last, so the object still counts as alive while its components and children are being
  // marked. Nothing is removed from the tree here.
  MarkDestroyed();
}

}  // namespace engine
