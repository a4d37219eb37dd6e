#pragma once

namespace session {

// Registers every component kind of the engine and the game with the registry.
void RegisterAllKinds();

}  // namespace session
