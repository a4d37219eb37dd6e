#pragma once
// Registers the level-goal kinds (LevelHelper, TutorialPoints, TutorialUi, Cursor,
// CursorHandler, GameUi, PlayWinParticles) with their authored and injected fields, the target
// pose field of SystemConfigs, and the kinds they build on. Safe to call more than once.

namespace game::level {

void RegisterKinds();

}  // namespace game::level
