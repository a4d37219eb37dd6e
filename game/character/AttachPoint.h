#pragma once
// AttachPoint: where a rope head can be cuffed onto a limb. It sits on a child of a limb bone, so
// it follows the limb; its body is what a torn-off character's rope heads are jointed to.

#include <glm/vec3.hpp>

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/character/BodyPart.h"
#include "game/framework/InjectedMono.h"

namespace engine {
class SceneObject;
}
namespace engine::physics {
class Rigidbody;
}
namespace game::gameplay {
class RopeHead;
}
namespace game::level {
class LevelHelper;
}

namespace game::character {

class IKHandler;

class AttachPoint : public framework::InjectedMono {
 public:
  BodyPart Type = BodyPart::LeftArm;  // authored
  engine::Ref<gameplay::RopeHead> AttachedHead;
  bool IsFree = true;
  // The character's limb controller, set by it at start-up.
  engine::Ref<IKHandler> Character;

  engine::physics::Rigidbody* Rigidbody() const { return _rigidbody.Get(); }
  // The point's current world position.
  glm::vec3 Position() const;
  engine::SceneObject* Mesh() const { return _mesh.Get(); }

  // A head cuffs on: the point is taken and its cuff marker shows.
  void Attach(gameplay::RopeHead* ropeHead);
  // The head left: the point is free and the marker hidden.
  void Detach();

  const char* KindName() const override { return "AttachPoint"; }
  static void Describe(engine::data::Kind<AttachPoint>& k);

 private:
  engine::Ref<level::LevelHelper> _levelHelper;  // injected for the level's use; not read here
  engine::Ref<engine::physics::Rigidbody> _rigidbody;
  engine::Ref<engine::SceneObject> _mesh;  // authored cuff marker, hidden while free
};

}  // namespace game::character
