#pragma once
// Registers the game-flow kinds of scene progression and the boot scene (SceneProgression,
// FirstScene) with their authored and injected fields, after the framework's and the player
// services' kinds they build on. Safe to call more than once.

namespace game::flow {

void RegisterProgressionKinds();

// The level screens' kinds (start menu, finish flow and screens, counters, progress bar, click
// hint) and the interface kinds they are built from, after RegisterProgressionKinds.
void RegisterScreenKinds();

// Every game-flow kind: RegisterProgressionKinds and RegisterScreenKinds.
void RegisterKinds();

}  // namespace game::flow
