/*
 * Keeps the occupancy of an attach point: Attach and Detach change the free flag, the held head
 * and the marker together, so the three stay in step. Neither moves the head or creates a joint.
 */
#include "game/character/AttachPoint.h"

#include "engine/core/SceneObject.h"
#include "engine/physics/Rigidbody.h"
#include "game/framework/InjectionTable.h"
#include "game/gameplay/RopeHead.h"

namespace game::character {

void AttachPoint::Describe(engine::data::Kind<AttachPoint>& k) {
  k.Field("_mesh", &AttachPoint::_mesh);
  k.Field("Type", &AttachPoint::Type);
  framework::Injection(k)
      .InDeclared("_levelHelper", &AttachPoint::_levelHelper)
      .Get("_rigidbody", &AttachPoint::_rigidbody);
}

glm::vec3 AttachPoint::Position() const { return GetTransform().Position(); }

void AttachPoint::Attach(gameplay::RopeHead* ropeHead) {
  IsFree = false;
  AttachedHead = ropeHead;
  // The marker is optional; without one the point still records its head.
  if (_mesh) _mesh->SetActive(true);
}

void AttachPoint::Detach() {
  IsFree = true;
  AttachedHead = nullptr;
  if (_mesh) _mesh->SetActive(false);
}

}  // namespace game::character
