#pragma once
// Links between engine modules that don't know each other: ropes drawn along their particles,
// particle systems feeding their renderers.

namespace session {

void InstallBridges();

// Which layers' bodies touch: a rope head is a cuff closed around a limb, so it never pushes the
// characters' bodies (a head let go on a win would otherwise be shoved out of the ankle it sat in,
// and a torn ragdoll would wrestle with the heads jointed to it).
void InstallLayerCollisions();

// The game steps its physics and ropes once per drawn frame at its 60 frames a second: a rope
// reeled in frame by frame then moves as far in every frame, with no frames left without a step
// followed by catch-up steps.
inline constexpr float kGameFixedDeltaTime = 1.0f / 60.0f;

}  // namespace session
