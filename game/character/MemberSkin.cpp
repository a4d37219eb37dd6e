/*
 * Replaces a limb's skinned renderer with a plain mesh filter and renderer on the same object,
 * adding them in one frame and filling them in the next.
 */
#include "game/character/MemberSkin.h"

#include <memory>

#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "game/framework/InjectionTable.h"

namespace game::character {

void MemberSkin::Describe(engine::data::Kind<MemberSkin>& k) {
  k.Field("Type", &MemberSkin::Type);
  framework::Injection(k).GetChild("_skinnedMesh", &MemberSkin::_skinnedMesh);
}

void MemberSkin::ResetMesh() { StartTask(ResetMEshCor()); }

engine::Task MemberSkin::ResetMEshCor() {
  engine::Ref<engine::render::SkinnedMeshRenderer> skinned = _skinnedMesh;
  if (!skinned) co_return;
  engine::SceneObject& object = skinned->GetSceneObject();
  engine::Ref<engine::render::MeshFilter> filter(object.AddComponent<engine::render::MeshFilter>());
  engine::Ref<engine::render::MeshRenderer> renderer(object.AddComponent<engine::render::MeshRenderer>());
  co_await engine::NextFrame();
  // The object or its components may have been destroyed during the wait, so all three references
  // are checked again.
  if (!skinned || !filter || !renderer) co_return;
  if (skinned->SharedMesh()) filter->SetSharedMesh(skinned->SharedMesh());
  else filter->primitive = skinned->primitive;  // the authored stand-in shape
  // The new renderer gets its own copy of the material, not a share in the skinned one's.
  renderer->SetMaterial(std::make_shared<engine::render::Material>(*skinned->GetMaterial()));
  // Switched off last, once the replacement has its shape and material.
  skinned->SetEnabled(false);
}

}  // namespace game::character
