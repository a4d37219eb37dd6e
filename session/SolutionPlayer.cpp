/*
 * Turns a list of steps into queued pointer presses, moves and releases, working on at most one
 * step per Tick. A step's progress lives in _elapsed and _pressed, which Next clears together.
 * Holds and drags begin through PressOn, which keeps the pressed screen point in _from for later
 * ticks. Aim looks up an object's world position and hands it to AimPoint, which projects it onto
 * the screen.
 */
#include "session/SolutionPlayer.h"

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"

namespace session {
namespace {
// Takes the first match among the loaded scenes, so an object outside the active scene can be
// aimed at too; null when none has it.
engine::SceneObject* FindPath(engine::Engine& e, const std::string& path) {
  for (auto& scene : e.Scenes().LoadedScenes())
    if (engine::SceneObject* o = scene->Find(path)) return o;
  return nullptr;
}
}  // namespace

bool PressButton(engine::Engine& e, const std::string& pathContains, glm::vec2& at) {
  engine::Scene* scene = e.Scenes().GetActiveScene();
  if (!scene) return false;
  for (auto* button : scene->FindAll<engine::ui::Button>()) {
    if (!button->interactable || button->GetSceneObject().Path().find(pathContains) == std::string::npos) continue;
    auto* rect = button->GetComponent<engine::ui::RectTransform>();
    if (!rect) continue;
    engine::ui::Rect box = rect->WorldRect();
    // The middle of the button's rectangle; at is written only when a press is queued.
    at = (box.min + box.max) * 0.5f;
    e.GetInput().QueuePress(at);
    return true;
  }
  return false;
}

bool SolutionPlayer::AimPoint(const glm::vec3& world, glm::vec2& screen) {
  engine::render::Camera* cam = engine::render::Camera::Main();
  if (!cam) {
    _errors.push_back("no main camera to aim through");
    return false;
  }
  glm::vec3 s = cam->WorldToScreenPoint(world);
  screen = {s.x, s.y};
  return true;
}

bool SolutionPlayer::Aim(const std::string& path, glm::vec2& screen) {
  engine::SceneObject* o = FindPath(engine::Engine::Get(), path);
  if (!o) {
    _errors.push_back("no object \"" + path + "\" in the scene");
    return false;
  }
  return AimPoint(o->GetTransform().Position(), screen);
}

void SolutionPlayer::PressOn(engine::Input& in, const std::string& path) {
  glm::vec2 p;
  if (!Aim(path, p)) {
    // Nothing was pressed, so the step can be skipped without a release; Aim or AimPoint has
    // recorded the error.
    Next();
    return;
  }
  in.QueuePress(p);
  _from = p;
  _pressed = true;
}

float SolutionPlayer::StepSeconds() const {
  if (Done()) return 0.0f;
  const SolutionStep& s = _steps[_index];
  switch (s.kind) {
    case SolutionStep::Kind::Tap: return 0.0f;
    case SolutionStep::Kind::Drag: return s.seconds + s.settle;
    case SolutionStep::Kind::Hold:
    case SolutionStep::Kind::Wait: return s.seconds;
  }
  return 0.0f;
}

void SolutionPlayer::Next() {
  ++_index;
  _elapsed = 0.0f;
  _pressed = false;
}

bool SolutionPlayer::Tick(engine::Engine& e, float dt) {
  if (Done()) return false;
  engine::Input& in = e.GetInput();
  const SolutionStep& s = _steps[_index];
  glm::vec2 p;
  switch (s.kind) {
    case SolutionStep::Kind::Tap: {
      // Down in one frame, up in the next, as a finger taps: a press and a release in the same
      // frame would read as a grab whose release never came.
      p = s.viewport * glm::vec2(e.ScreenSize());
      if (!_pressed) {
        in.QueuePress(p);
        _pressed = true;
        break;
      }
      in.QueueRelease(p);
      Next();
      break;
    }
    case SolutionStep::Kind::Wait:
      _elapsed += dt;
      if (_elapsed >= s.seconds) Next();
      break;
    case SolutionStep::Kind::Hold:
      if (!_pressed) {
        PressOn(in, s.object);
        break;
      }
      _elapsed += dt;
      in.QueueMove(_from);
      if (_elapsed >= s.seconds) {
        in.QueueRelease(_from);
        Next();
      }
      break;
    case SolutionStep::Kind::Drag: {
      if (!_pressed) {
        PressOn(in, s.object);
        break;
      }
      _elapsed += dt;
      glm::vec2 target;
      // Aimed anew on each tick, so the drag follows a moving object; only its starting point
      // stays fixed.
      bool ok = s.to ? AimPoint(*s.to, target) : Aim(s.onto, target);
      if (!ok) {
        // The pointer is already down, so it must be released before the step is skipped.
        in.QueueRelease(_from);
        Next();
        break;
      }
      // With no travel time the pointer arrives at once, which also avoids dividing by zero.
      float t = s.seconds > 0 ? glm::clamp(_elapsed / s.seconds, 0.0f, 1.0f) : 1.0f;
      if (s.via.empty()) {
        p = glm::mix(_from, target, t);
      } else {
        // Through the waypoints at an even speed on the screen: each leg takes its share of the
        // travel time by its length.
        _legs.clear();
        _legs.push_back(_from);
        for (const glm::vec3& w : s.via) {
          glm::vec2 q;
          if (AimPoint(w, q)) _legs.push_back(q);
        }
        _legs.push_back(target);
        float total = 0.0f;
        for (size_t k = 1; k < _legs.size(); ++k) total += glm::distance(_legs[k - 1], _legs[k]);
        float left = t * total;
        // Kept when no leg takes the remainder, as when all the points coincide.
        p = target;
        for (size_t k = 1; k < _legs.size(); ++k) {
          const float leg = glm::distance(_legs[k - 1], _legs[k]);
          // Legs of 100 and 300 pixels at t = 0.5 leave 200 to travel: the first uses up 100, and
          // the other 100 is a third of the way along the second.
          if (left <= leg && leg > 0.0f) {
            p = glm::mix(_legs[k - 1], _legs[k], left / leg);
            break;
          }
          left -= leg;
        }
      }
      in.QueueMove(p);
      // Once travel ends t stays at 1, so the moves hold the pointer on the target while it
      // settles: 0.6 s of travel and 0.4 s of settling release at 1 s.
      if (_elapsed >= s.seconds + s.settle) {
        in.QueueRelease(target);
        Next();
      }
      break;
    }
  }
  return !Done();
}

}  // namespace session
