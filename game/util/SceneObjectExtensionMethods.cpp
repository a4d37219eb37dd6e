/*
 * Destroys or reparents an object's direct children, working from a snapshot because both
 * operations can alter the child list being walked.
 */
#include "game/util/SceneObjectExtensionMethods.h"

#include <vector>

#include "engine/core/Engine.h"

namespace game::util {

namespace {
// The live children, listed before anything changes the list.
std::vector<engine::SceneObject*> ListChildren(const engine::SceneObject& object) {
  std::vector<engine::SceneObject*> children;
  // A child destroyed earlier in the frame can still be listed, so it is skipped rather than
  // destroyed again or moved.
  for (const auto& child : object.Children())
    if (!child->IsDestroyed()) children.push_back(child.get());
  return children;
}
}  // namespace

void SceneObjectExtensionMethods::DestroyChildrens(engine::SceneObject& object) {
  for (engine::SceneObject* child : ListChildren(object)) engine::Destroy(child);
}

void SceneObjectExtensionMethods::MoveChildrens(engine::SceneObject& from, engine::SceneObject& to) {
  for (engine::SceneObject* child : ListChildren(from)) child->GetTransform().SetParent(&to.GetTransform());
}

}  // namespace game::util
