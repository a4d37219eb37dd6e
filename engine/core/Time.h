#pragma once
// Frame time of the running engine. During fixed steps DeltaTime reads the fixed step.

namespace engine {

struct Time {
  static constexpr float kFixedDeltaTime = 0.02f;

  float deltaTime = 0.0f;          // scaled; the fixed step inside FixedUpdate
  float unscaledDeltaTime = 0.0f;
  float frameDeltaTime = 0.0f;     // scaled frame time, also inside fixed steps
  float timeScale = 1.0f;
  float fixedDeltaTime = kFixedDeltaTime;
  double time = 0.0;               // scaled game time since start
  double unscaledTime = 0.0;
  double fixedTime = 0.0;
  unsigned long long frameCount = 0;
  bool inFixedStep = false;
  int targetFrameRate = -1;        // -1: as fast as the display allows

  // The running engine's time (the current engine must exist).
  static Time& Get();
  static float DeltaTime() { return Get().deltaTime; }
  static float FixedDeltaTime() { return Get().fixedDeltaTime; }
  static float TimeScale() { return Get().timeScale; }
  static void SetTimeScale(float scale) { Get().timeScale = scale < 0 ? 0 : scale; }
};

}  // namespace engine
