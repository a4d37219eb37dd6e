#pragma once
// Pointer hits on the user interface. RaycastAll lists every raycast-target element under a
// screen point (pixels, origin bottom left), top-most first: the element drawn last comes
// first. Each frame the pointer's press and release are matched to buttons: a press picks the
// button under the pointer (the first hit or an ancestor of it), a release over the same
// button clicks it. The pointer state stays in the engine's input for the game's own reading.
//
// The frame processing runs without an EventSystem object in the scene; the component exists
// so scenes can author one, as the game's helpers expect one to be there.

#include <glm/glm.hpp>

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine::ui {

class Graphic;
class Canvas;
class Button;

struct RaycastResult {
  Ref<SceneObject> gameObject;  // the element hit
  Ref<Graphic> graphic;
  Ref<Canvas> module;           // the canvas that found it
  glm::vec2 screenPosition{0.0f};
  int depth = 0;                // drawing order (higher draws later)
  bool IsValid() const { return gameObject && module; }
};

class EventSystem : public Component {
 public:
  // The first active event system in the loaded scenes, or nullptr.
  static EventSystem* Current();

  static void RaycastAll(glm::vec2 screenPoint, std::vector<RaycastResult>& results);
  static std::vector<RaycastResult> RaycastAll(glm::vec2 screenPoint);
  // True when a raycast-target element lies under the point.
  static bool IsPointerOverUi(glm::vec2 screenPoint);

  // Matches this frame's press and release to buttons; installed as a frame system.
  static void ProcessPointer();
  // Adds the "ui.events" and "ui.layout" systems to the current engine (once).
  static void InstallSystems();

  // The button pressed and not yet released, or nullptr.
  static Button* PressedButton();

  const char* KindName() const override { return "EventSystem"; }

 protected:
  void Awake() override;
};

}  // namespace engine::ui
