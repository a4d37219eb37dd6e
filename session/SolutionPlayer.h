#pragma once
// Plays a solution script through the engine's pointer input, one frame at a time. Call Tick
// before each engine frame; it queues the press, move and release events of that frame,
// aiming through the main camera at the objects' current world positions.

#include <string>
#include <vector>

#include "session/SolutionScript.h"

namespace engine {
class Engine;
class Input;
}

namespace session {

// Presses, through the pointer, the first active button whose object path contains the text
// ("Success/" for the success screen's button), and tells where: the caller releases it there in
// the next frame, as a finger would. False when there is none.
bool PressButton(engine::Engine& engine, const std::string& pathContains, glm::vec2& at);

class SolutionPlayer {
 public:
  explicit SolutionPlayer(std::vector<SolutionStep> steps) : _steps(std::move(steps)) {}
  // Queues this frame's pointer events. Returns false once every step has been played.
  bool Tick(engine::Engine& engine, float dt);
  bool Done() const { return _index >= _steps.size(); }
  size_t StepIndex() const { return _index; }
  size_t StepCount() const { return _steps.size(); }
  // Seconds spent in the current step so far, and how long the step lasts in all (a drag's
  // travel and settle; 0 for a tap, which takes a frame down and a frame up).
  float StepElapsed() const { return _elapsed; }
  float StepSeconds() const;
  // Problems met while playing (an object path that names nothing, no main camera).
  const std::vector<std::string>& Errors() const { return _errors; }

 private:
  bool Aim(const std::string& path, glm::vec2& screen);
  bool AimPoint(const glm::vec3& world, glm::vec2& screen);
  // The first frame of a hold or a drag: press on the object, or skip the step when it is missing.
  void PressOn(engine::Input& in, const std::string& path);
  void Next();

  std::vector<SolutionStep> _steps;
  size_t _index = 0;
  float _elapsed = 0.0f;
  bool _pressed = false;
  glm::vec2 _from{0.0f};
  std::vector<glm::vec2> _legs;  // a drag's screen points through its waypoints, kept between frames
  std::vector<std::string> _errors;
};

}  // namespace session
