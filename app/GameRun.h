#pragma once

#include "app/AppOptions.h"

namespace app {

// Builds the engine, loads the build list and runs the game; returns the process exit code.
int Run(const AppOptions& options);

// Registers every component kind of the engine and the game with the registry.
void RegisterAllKinds();

}  // namespace app
