#pragma once

namespace game::character {

// Registers every component kind of the character rig with its authored and injected fields,
// and the engine kinds a character is built from (idempotent).
void RegisterKinds();

}  // namespace game::character
