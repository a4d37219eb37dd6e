/*
 * Fills the shared component registry with the level kinds, after running the registration of the
 * character, flow, UI and animation kinds.
 */
#include "game/level/RegisterKinds.h"

#include "engine/anim/RegisterKinds.h"
#include "engine/data/Registry.h"
#include "engine/ui/RegisterKinds.h"
#include "game/character/RegisterKinds.h"
#include "game/flow/RegisterKinds.h"
#include "game/gameplay/SystemConfigs.h"
#include "game/level/CharacterPosition.h"
#include "game/level/Cursor.h"
#include "game/level/CursorHandler.h"
#include "game/level/GameSounds.h"
#include "game/level/GameUi.h"
#include "game/level/KeepClear.h"
#include "game/level/LevelFraming.h"
#include "game/level/LevelHelper.h"
#include "game/level/PlayWinParticles.h"
#include "game/level/StayStill.h"
#include "game/level/TutorialPoints.h"
#include "game/level/TutorialUi.h"

namespace game::level {

void RegisterKinds() {
  character::RegisterKinds();
  flow::RegisterKinds();
  engine::ui::RegisterKinds();
  engine::anim::RegisterKinds();
  // The pose type is supplied from here as a template argument; LevelHelper later reads the field
  // through SystemConfigs.
  gameplay::SystemConfigs::AddCharacterPositionField<CharacterPosition>();
  auto& registry = engine::data::ComponentRegistry::Instance();
  using framework::InjectedMono;
  // The second type argument names the base class that LevelHelper derives from. The string equals
  // what its KindName returns, so the two should be changed together.
  registry.Add<LevelHelper, InjectedMono>("LevelHelper");
  registry.Add<TutorialPoints, InjectedMono>("TutorialPoints");
  registry.Add<StayStill, InjectedMono>("StayStill");
  registry.Add<TutorialUi, InjectedMono>("TutorialUi");
  registry.Add<GameUi, InjectedMono>("GameUi");
  registry.Add<GameSounds, InjectedMono>("GameSounds");
  registry.Add<PlayWinParticles, InjectedMono>("PlayWinParticles");
  registry.Add<Cursor>("Cursor");
  registry.Add<CursorHandler>("CursorHandler");
  registry.Add<KeepClear>("KeepClear");
  registry.Add<LevelFraming>("LevelFraming");
  // Passes the check as a function under a readable label; registration itself has no file to
  // examine.
  registry.AddFileCheck("target pose covers the characters", &CharacterPosition::CheckCoversCharacters);
}

}  // namespace game::level
