#pragma once

namespace game::gameplay {

// Registers every component kind of the rope-and-winch gameplay with its authored and injected
// fields, and the engine kinds its rigs are built from (idempotent).
void RegisterKinds();

}  // namespace game::gameplay
