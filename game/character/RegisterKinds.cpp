/*
 * Enters the character components in the shared component registry under the names that scene data
 * uses for them. The gameplay kinds go in first, then each character kind is added with its base
 * class where it has one to name.
 */
#include "game/character/RegisterKinds.h"

#include "engine/data/Registry.h"
#include "game/character/AttachPoint.h"
#include "game/character/CameraFocusPoint.h"
#include "game/character/CameraHandler.h"
#include "game/character/CharacterHandler.h"
#include "game/character/CharacterMid.h"
#include "game/character/DismembermentSystem.h"
#include "game/character/EffectorHandler.h"
#include "game/character/EffectorsSystem.h"
#include "game/character/IKHandler.h"
#include "game/character/MemberSkin.h"
#include "game/character/MemberTransform.h"
#include "game/framework/InjectedMono.h"
#include "game/gameplay/RegisterKinds.h"

namespace game::character {

void RegisterKinds() {
  // Characters carry rope heads once cuffed, so the gameplay kinds come with them.
  gameplay::RegisterKinds();
  auto& registry = engine::data::ComponentRegistry::Instance();
  using framework::InjectedMono;
  // The second template argument names the base kind. IKHandler, for example, derives from
  // InjectedMono and must be listed with it.
  registry.Add<AttachPoint, InjectedMono>("AttachPoint");
  // This kind and EffectorsSystem derive straight from engine::Component, so no base is given.
  registry.Add<EffectorHandler>("EffectorHandler");
  registry.Add<EffectorsSystem>("EffectorsSystem");
  registry.Add<IKHandler, InjectedMono>("IKHandler");
  registry.Add<DismembermentSystem, InjectedMono>("DismembermentSystem");
  registry.Add<MemberTransform, InjectedMono>("MemberTransform");
  registry.Add<MemberSkin, InjectedMono>("MemberSkin");
  registry.Add<CharacterHandler, InjectedMono>("CharacterHandler");
  registry.Add<CharacterMid>("CharacterMid");
  registry.Add<CameraFocusPoint, InjectedMono>("CameraFocusPoint");
  // Scene files name it by module: the framework's canvas camera holder is "CameraHandler".
  registry.Add<CameraHandler, InjectedMono>("character.CameraHandler");
}

}  // namespace game::character
