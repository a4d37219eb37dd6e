#pragma once
// Registers the utility components ("RoundMesh", "RoundMeshV2") so scene files can author them.
// Safe to call more than once.

namespace game::util {

void RegisterKinds();

}  // namespace game::util
