#pragma once

#include "app/AppOptions.h"
#include "engine/core/Engine.h"

namespace app {

// Builds the engine, loads the build list and runs the game; returns the process exit code.
int Run(const AppOptions& options);

// The engine's configuration for these options.
engine::EngineConfig EngineConfigFor(const AppOptions& options);
// Registers the kinds, loads the build list (and input script) into `e`; returns 0, or the exit
// code after printing what was wrong.
int PrepareGame(engine::Engine& e, const AppOptions& options);
// Loads the scene the options start at; false when it cannot be loaded.
bool StartFirstScene(engine::Engine& e, const AppOptions& options);

}  // namespace app
