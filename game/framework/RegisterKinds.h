#pragma once

namespace game::framework {

// Registers every component kind of the framework (idempotent).
void RegisterKinds();

}  // namespace game::framework
