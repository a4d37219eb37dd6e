#pragma once
// Links between engine modules that don't know each other: ropes drawn along their particles,
// particle systems feeding their renderers.

namespace app {

void InstallBridges();

}  // namespace app
