#pragma once
// MemberSkin: a limb's separate skin. On a tear-off it is turned into a rigid mesh that hangs
// from the torn limb.

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/character/BodyPart.h"
#include "game/framework/InjectedMono.h"

namespace engine::render {
class SkinnedMeshRenderer;
}

namespace game::character {

class MemberSkin : public framework::InjectedMono {
 public:
  BodyPart Type = BodyPart::LeftArm;  // authored

  // Starts ResetMEshCor: over two frames a mesh filter and renderer replace the skinned one.
  void ResetMesh();
  engine::render::SkinnedMeshRenderer* SkinnedMesh() const { return _skinnedMesh.Get(); }

  const char* KindName() const override { return "MemberSkin"; }
  static void Describe(engine::data::Kind<MemberSkin>& k);

 private:
  engine::Task ResetMEshCor();

  engine::Ref<engine::render::SkinnedMeshRenderer> _skinnedMesh;
};

}  // namespace game::character
